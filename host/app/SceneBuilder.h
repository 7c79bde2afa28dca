#pragma once
/// @file
/// Turns a scene description into the host's objects, and applies interactive updates to them.

#include "Host.h"
#include "SceneFile.h"

#include <string>

namespace aurilex_host_app
{

/// Adds the scene's objects to `host`, in order, with their tags, children and caches.
void BuildScene(aurilex_host::Host& host, const SceneDesc& scene);

/// The object at `path` (names from the top of the hierarchy, separated by '/'); null when the
/// host has none.
aurilex_host::Node* FindObject(const aurilex_host::Host& host, const std::string& path);

/// Applies the update's changes to its object. False, with `error`, when the object is missing or
/// the update changes the hair of an object that has none; nothing is changed then.
bool ApplyUpdate(aurilex_host::Host& host, const UpdateDesc& update, std::string* error);

} // namespace aurilex_host_app
