#include "ai_internal.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace
{
std::mutex g_poolMutex;

std::unordered_set<std::string>& Pool()
{
    // Never freed: handles must stay valid while other modules' static destructors still run.
    static auto* pool = new std::unordered_set<std::string>();
    return *pool;
}
} // namespace

AI_API const char* AiCreateAtStringData_private(const char* text)
{
    if (text == nullptr || text[0] == '\0')
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // Set nodes never move, so the characters of an element keep their address.
    return Pool().emplace(text).first->c_str();
}

AI_API AtMatrix AiM4Identity()
{
    AtMatrix m{};
    for (int i = 0; i < 4; ++i)
    {
        m.data[i][i] = 1.0f;
    }
    return m;
}
