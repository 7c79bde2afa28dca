/*
 * Holds a small scene as JSON text and parses it on request. SampleScene runs the text from
 * SampleSceneJson through ParseScene at each call, so every caller gets a scene of its own.
 */
#include "SampleScene.h"

#include <cassert>

namespace aurilex_host_app
{

namespace
{
// The parts must agree when edited: each strand has as many widths as points (5, 5 and 3), and the
// per-strand texture channel has three coordinates for the three strands. The update finds its
// object by exact name and moves "Hair" from y = 10 to y = 12.
const char* const kSampleScene = R"json({
  "sceneScale": 1.0,
  "motion": {"keys": 1, "steps": 1},
  "objects": [
    {
      "type": "hair",
      "name": "Hair",
      "matrix": {"off": [0, 10, 0]},
      "arnoldTag": {"mode": 1, "minPixelWidth": 0.5},
      "hair": {
        "strands": [
          {"points": [[0, 0, 0], [0, 1, 0.1], [0, 2, 0.3], [0, 3, 0.6], [0, 4, 1.0]],
           "widths": [0.2, 0.18, 0.15, 0.1, 0.05]},
          {"points": [[1, 0, 0], [1, 1, -0.1], [1.1, 2, -0.3], [1.2, 3, -0.6], [1.3, 4, -1.0]],
           "widths": [0.2, 0.18, 0.15, 0.1, 0.05]},
          {"points": [[2, 0, 0], [2, 1.5, 0], [2, 3, 0]],
           "widths": [0.2, 0.1, 0.05]}
        ],
        "textureChannels": [
          {"perVertex": false, "coordinates": [[0, 0, 0], [0.5, 0, 0], [1, 0, 0]]}
        ]
      }
    },
    {
      "type": "hair",
      "name": "Generated hair",
      "generatorOutput": true,
      "hair": {
        "strands": [[[0, 0, 0], [0, 1, 0], [0, 2, 0], [0, 3, 0]]]
      },
      "cache": {
        "type": "polygon",
        "name": "Hair mesh",
        "matrix": {"off": [5, 0, 0]},
        "points": [[0, 0, 0], [0.1, 0, 0], [0.1, 3, 0], [0, 3, 0]],
        "polygons": [[0, 1, 2, 3]]
      }
    },
    {
      "type": "polygon",
      "name": "Ground",
      "points": [[-10, 0, -10], [10, 0, -10], [10, 0, 10], [-10, 0, 10]],
      "polygons": [[0, 1, 2], [0, 2, 3]]
    }
  ],
  "updates": [
    {"object": "Hair", "matrix": {"off": [0, 12, 0]}}
  ]
}
)json";
} // namespace

const std::string& SampleSceneJson()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string text(kSampleScene);
    return text;
}

SceneDesc SampleScene()
{
    std::string error;
    std::optional<SceneDesc> scene = ParseScene(SampleSceneJson(), "built-in sample scene", &error);
    // With asserts compiled out, a failed parse gives an empty scene and the error text is
    // discarded.
    assert(scene && "the built-in sample scene is a valid scene");
    return scene ? std::move(*scene) : SceneDesc{};
}

} // namespace aurilex_host_app
