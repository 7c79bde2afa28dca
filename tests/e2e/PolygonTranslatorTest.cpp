// The host's own integration without any module: polygon objects through the host's polygon
// translator, and its updates.

#include "Integration.h"
#include "SceneBuilder.h"
#include "SceneFile.h"

#include "InProcessHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

using ::testing::ElementsAre;

/// A host with its table installed for the program's SDK layer, a universe, and the integration.
class PolygonExport : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so m_universe must stay above
    // m_integration: Settings(m_universe) reads it while the integration is being built.
    PolygonExport() : m_universe(AiUniverse()), m_integration(Settings(m_universe)) {}
    ~PolygonExport() override
    {
        // The integration lets go first, while the universe it was given still exists.
        // ShutdownLeavesTheNodesToTheUniverse has already shut it down once by now, so Shutdown
        // has to bear a second call.
        m_integration.Shutdown();
        AiUniverseDestroy(m_universe);
    }

    // Static because it runs in the constructor's initialiser list, before m_integration exists. A
    // scale of 2 rather than 1 makes a missed or repeated scaling visible: a coordinate of 1 must
    // come out as 2, not 1 or 4.
    static aurilex_host_app::ExportSettings Settings(AtUniverse* universe)
    {
        aurilex_host_app::ExportSettings settings;
        settings.universe = universe;
        settings.sceneScale = 2.0;
        return settings;
    }

    // Parses the JSON, builds its objects in m_host and exports them starting from the first one,
    // which is dereferenced, so the scene needs at least one object.
    void Build(const std::string& json)
    {
        std::string error;
        std::optional<aurilex_host_app::SceneDesc> scene =
            aurilex_host_app::ParseScene(json, "test", &error);
        // ASSERT_TRUE returns from this helper only: after a parse failure the test that called
        // Build still runs on, with nothing built or exported.
        ASSERT_TRUE(scene.has_value()) << error;
        aurilex_host_app::BuildScene(m_host, *scene);
        m_integration.ExportScene(m_host.FirstObject()->AsObject());
    }

    AtNode* Node(const char* name) { return AiNodeLookUpByName(m_universe, AtString(name)); }

    // Flattens a vector array to x, y, z per element so that ElementsAre can compare plain
    // numbers; five points give fifteen values. The loop ends at the element count, so only the
    // first motion key is read.
    std::vector<float> Components(const char* name, const char* param)
    {
        std::vector<float> values;
        AtArray* array = AiNodeGetArray(Node(name), AtString(param));
        for (uint32_t i = 0; i < AiArrayGetNumElements(array); ++i)
        {
            const AtVector v = AiArrayGetVec(array, i);
            values.insert(values.end(), {v.x, v.y, v.z});
        }
        return values;
    }

    std::vector<unsigned> UInts(const char* name, const char* param)
    {
        std::vector<unsigned> values;
        AtArray* array = AiNodeGetArray(Node(name), AtString(param));
        for (uint32_t i = 0; i < AiArrayGetNumElements(array); ++i)
            values.push_back(AiArrayGetUInt(array, i));
        return values;
    }

    aurilex_host::InProcessHost m_host;
    AtUniverse* m_universe;
    aurilex_host_app::Integration m_integration;
};

// The triangle and the quad share points, so a mix-up of face sizes or indices shows. Point 1
// alone has a non-zero z, and each axis of the offset differs, which tells scaling, flipping and
// swapped axes apart.
constexpr const char* kGroupedMesh = R"({"objects": [
    {"type": "null", "name": "Group", "children": [
        {"type": "polygon", "name": "Mesh", "matrix": {"off": [1, 2, 3]},
         "points": [[0, 0, 0], [1, 0, 0.5], [1, 1, 0], [0, 1, 0], [0.25, 0, 0]],
         "polygons": [[0, 1, 2], [0, 2, 3, 4]]}]}]})";

TEST_F(PolygonExport, PolygonsBecomeAPolymeshScaledWithZFlippedAndNullsBecomeNothing)
{
    Build(kGroupedMesh);

    ASSERT_NE(Node("/Group/Mesh"), nullptr);
    // Only the mesh has a translator; the null above it leaves its mark in the node's path alone.
    EXPECT_EQ(m_integration.TranslatedObjects().size(), 1u);
    // Point 1 shows both steps: (1, 0, 0.5) times 2 is (2, 0, 1), and the flipped z makes it (2,
    // 0, -1).
    EXPECT_THAT(Components("/Group/Mesh", "vlist"),
                ElementsAre(0, 0, -0.0f, 2, 0, -1, 2, 2, -0.0f, 0, 2, -0.0f, 0.5f, 0, -0.0f));
    // 0 and -0.0f compare equal, so the matcher above cannot tell whether a zero z was negated;
    // the sign bit of the first point's z can.
    EXPECT_TRUE(std::signbit(Components("/Group/Mesh", "vlist")[2]));
    // The scene description keeps a triangle as four corners, 0, 1, 2, 2. The repeated corner must
    // be dropped on export, or this would read 4, 4 and vidxs would have eight entries instead of
    // seven.
    EXPECT_THAT(UInts("/Group/Mesh", "nsides"), ElementsAre(3u, 4u));
    EXPECT_THAT(UInts("/Group/Mesh", "vidxs"), ElementsAre(0u, 1u, 2u, 0u, 2u, 3u, 4u));
    // The transform's translation is scaled and flipped like the points.
    const AtMatrix m = AiArrayGetMtx(AiNodeGetArray(Node("/Group/Mesh"), AtString("matrix")), 0);
    // Row 3 of the matrix holds the translation; the two pointers span its x, y and z and leave
    // out the fourth column.
    EXPECT_THAT(std::vector<float>(m.data[3], m.data[3] + 3), ElementsAre(2, 4, -6));
}

TEST_F(PolygonExport, UpdateExportsOnlyWhatChangedAndMovesWithoutRewritingThePoints)
{
    Build(R"({"objects": [
        {"type": "polygon", "name": "A", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
         "polygons": [[0, 1, 2]]},
        {"type": "polygon", "name": "B", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
         "polygons": [[0, 1, 2]]}]})");

    // Nothing has been touched since the export, so this update must find no work.
    m_integration.Update();
    EXPECT_TRUE(m_integration.LastExported().empty());

    aurilex_host::Node& b = *m_host.Objects()[1];
    // The first vector is the offset and the other three are the unit axes, so this is a pure move
    // by 5 in y, which the scale of 2 turns into 10.
    b.SetMg(Matrix{{0, 5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    m_integration.Update();
    ASSERT_EQ(m_integration.LastExported().size(), 1u);
    EXPECT_EQ(m_integration.LastExported()[0], b.AsObject());
    EXPECT_EQ(AiArrayGetMtx(AiNodeGetArray(Node("/B"), AtString("matrix")), 0).data[3][1], 10.0f);

    // Polygons are given as four corner indices each; the triangle repeats its last one. The
    // coordinates of 3 come out as 6.
    b.SetPolygons({{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {0, 1, 2, 2}});
    m_integration.Update();
    EXPECT_THAT(Components("/B", "vlist"), ElementsAre(0, 0, -0.0f, 6, 0, -0.0f, 0, 6, -0.0f));
}

TEST_F(PolygonExport, ShutdownLeavesTheNodesToTheUniverse)
{
    Build(kGroupedMesh);

    m_integration.Shutdown();

    EXPECT_EQ(m_integration.Manager(), nullptr);
    // The first object is the null "Group", so Down() leads to the mesh, the one object that had a
    // translator.
    EXPECT_EQ(m_integration.TranslatorOf(m_host.FirstObject()->Down()->AsObject()), nullptr);
    EXPECT_NE(Node("/Group/Mesh"), nullptr);
}

} // namespace
