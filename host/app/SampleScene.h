#pragma once
/// @file
/// The scene that the host program plays when it is given no scene file.

#include "SceneFile.h"

#include <string>

namespace aurilex_host_app
{

/// The built-in sample scene as scene-file JSON (a starting point for own scene files): a hair
/// object in curves mode with widths, a texture channel, an Arnold tag and one strand too short
/// for the curve basis; a hair object switched to generator output with a generated mesh; a
/// polygon ground; and one interactive update that moves the first hair.
const std::string& SampleSceneJson();

/// The sample scene, read from SampleSceneJson().
SceneDesc SampleScene();

} // namespace aurilex_host_app
