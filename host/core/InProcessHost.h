#pragma once
/// @file
/// A Host whose table the SDK layer linked into this program uses directly, as if `c4d_main` had
/// kept it. Header only: it is compiled in the flavour (C4D_SDK_R21 / C4D_SDK_R19) of the code
/// that includes it, so that each flavour installs the table into its own SDK layer.

#include "Host.h"

#include "c4d.h"

namespace aurilex_host
{

/// Installs its table for the program's SDK layer for its whole life; the default api is the
/// lowest that the program's SDK flavour accepts.
class InProcessHost : public Host
{
public:
    explicit InProcessHost(int32_t api = C4D_MINIMUM_HOST_API) : Host(api)
    {
        InstallHostTable(Table());
    }
    ~InProcessHost()
    {
        if (GetHostTable() == Table())
            InstallHostTable(nullptr);
    }
};

} // namespace aurilex_host
