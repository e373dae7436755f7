// Choosing a running RayDeck: a table of stand-in scenes, served by the stand-in live library's
// query object from an instance folder, each row with what must be chosen and opened.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "instance_discovery.h"
#include "instance_folder.h"
#include "live_harness.h"
#include "standin_query.h"
#include "test_files.h"

using kiv::InstanceSelection;

namespace {

// Scene texts in the stand-in renderer's form: root, model sets, model set, nodes.
// Each text whole on its line or two, so that it reads as the document it is.
// clang-format off
const char* const kEmpty = "<scene><modelsets/></scene>";
// The model set is there but holds no node. With version 11 this scene is still expected to be
// chosen as an empty one, so a model set alone does not make a scene busy.
const char* const kEmptyModelSet = "<scene><modelsets><modelset modelset=\"active\"/></modelsets></scene>";
// One node, but not the model that the rows ask for: neither a match nor an empty scene. It can be
// chosen only when any instance is allowed.
const char* const kBusy =
    "<scene><modelsets><modelset modelset=\"active\"><node name=\"Other\"/></modelset></modelsets></scene>";
// The name sits on the fourth level, counting scene, modelsets, modelset, node. The same text is
// therefore expected to match for version 7 and to be missed for version 6, which stops at the
// third level.
const char* const kShowsBracket =
    "<scene><modelsets><modelset modelset=\"active\"><node name=\"Bracket\"/></modelset></modelsets></scene>";
// The active model set is empty and the model stands in the inactive one. The row expects nothing
// to be chosen, so the inactive node gives no match and yet keeps the scene from counting as
// empty.
const char* const kBracketInactive =
    "<scene><modelsets><modelset name=\"live 1\" modelset=\"inactive\"><node name=\"Bracket\"/>"
    "</modelset><modelset modelset=\"active\"/></modelsets></scene>";
// The capital A is the point here: "Active" is not "active", so the model below it must stay
// unseen.
const char* const kBracketUnmarked =
    "<scene><modelsets><modelset modelset=\"Active\"><node name=\"Bracket\"/></modelset></modelsets></scene>";
// The model on the third level: the model set itself carries the name.
const char* const kBracketLevel3 =
    "<scene><modelsets><modelset name=\"Bracket\"><node name=\"x\"/></modelset></modelsets></scene>";
// The model on the fifth level.
const char* const kBracketLevel5 =
    "<scene><modelsets><modelset><group><node name=\"Bracket\"/></group></modelset></modelsets></scene>";
// Both name attributes are present and empty, and the row searches for an empty model name. A
// plain string comparison would match here, yet no match is expected. The node also keeps the
// scene from being chosen as an empty one.
const char* const kNamedEmpty =
    "<scene><modelsets><modelset name=\"\"><node name=\"\"/></modelset></modelsets></scene>";
// The modelsets element is never closed, so the end tag of scene does not fit and an XML parser
// must reject the text.
const char* const kNotXml = "<scene><modelsets></scene>";
// A root without child elements; a busy second child after an empty first one.
const char* const kRootOnly = "<scene/>";
// A check that looked at every child of the root would find the node and call this scene busy. The
// row expects it to be chosen with any instance disallowed, which is possible only if it counts as
// empty.
const char* const kBusyAfterEmptyFirst =
    "<scene><modelsets/><modelsets><modelset><node name=\"Other\"/></modelset></modelsets></scene>";
// clang-format on

struct Instance {
    int major;
    // Also ties the instance to its scene text and to its lines in the query log, so it must be
    // unique within a row.
    std::int64_t pid;
    // -1 keeps the instance from being opened at all, while 0 is an ordinary value that can be
    // opened and chosen.
    int tether_port;
    std::optional<std::string> scene;  // no scene text when absent
};

// The order of `instances` matters twice: between equal versions the first one wins, and `opened`
// must list the process ids in that same order.
struct Row {
    const char* what;
    std::vector<Instance> instances;
    InstanceSelection selection;
    std::int64_t chosen;  // 0: nothing chosen
    bool model_loaded;
    // Instances that are opened but not chosen belong here too. Those ruled out by version or
    // tether port do not, which is how a row shows that they were never touched.
    std::vector<std::int64_t> opened;
};

// The lower bound is inclusive: with min 7 an instance of version 7 is accepted and one of version
// 6 is not. Fields not set here keep the defaults of InstanceSelection.
InstanceSelection accept(int min, int max, std::string model, bool any) {
    InstanceSelection s;
    s.min_version_major = min;
    s.max_version_major = max;
    s.model_name = std::move(model);
    s.accept_any_instance = any;
    return s;
}

// One case a row: what, instances, then selection, chosen, model loaded and opened together.
// clang-format off
const std::vector<Row> kRows = {
    {"the instance that shows the model wins over the first one, even when any is allowed",
     {{11, 101, 5001, kBusy}, {11, 102, 5002, kShowsBracket}},
     accept(7, 20, "Bracket", true), 102, true, {101, 102}},
    {"the newer of two empty scenes",
     {{10, 101, 5001, kEmpty}, {11, 102, 5002, kEmptyModelSet}},
     accept(7, 20, "Bracket", false), 102, false, {101, 102}},
    {"a busy scene without the model, any not allowed: nothing",
     {{11, 101, 5001, kBusy}}, accept(7, 20, "Bracket", false), 0, false, {101}},
    {"a busy scene without the model, any allowed: that one",
     {{11, 101, 5001, kBusy}}, accept(7, 20, "Bracket", true), 101, false, {101}},
    {"any allowed outranks a newer empty scene",
     {{10, 101, 5001, kBusy}, {12, 102, 5002, kEmpty}}, accept(7, 20, "Bracket", true), 102, false,
     {101, 102}},
    {"the model outranks a newer empty scene",
     {{10, 101, 5001, kShowsBracket}, {12, 102, 5002, kEmpty}}, accept(7, 20, "Bracket", false), 101,
     true, {101, 102}},
    {"of two equal versions the first in the list",
     {{11, 101, 5001, kEmpty}, {11, 102, 5002, kEmpty}}, accept(7, 20, "", false), 101, false,
     {101, 102}},
    {"a version below the range is never opened",
     {{6, 101, 5001, kShowsBracket}, {7, 102, 5002, kEmpty}}, accept(7, 20, "Bracket", false), 102,
     false, {102}},
    {"a version above the range is never opened",
     {{12, 101, 5001, kEmpty}}, accept(7, 11, "", false), 0, false, {}},
    {"tether port -1 is never opened, tether port 0 is opened and chosen",
     {{12, 101, -1, kShowsBracket}, {11, 102, 0, kShowsBracket}}, accept(7, 20, "Bracket", false),
     102, true, {102}},
    {"a model set that is not active hides the model",
     {{11, 101, 5001, kBracketInactive}}, accept(7, 20, "Bracket", false), 0, false, {101}},
    {"\"modelset\" values are compared exactly",
     {{11, 101, 5001, kBracketUnmarked}}, accept(7, 20, "Bracket", false), 0, false, {101}},
    {"version 6 looks three levels deep: found on the third",
     {{6, 101, 5001, kBracketLevel3}}, accept(6, 20, "Bracket", false), 101, true, {101}},
    {"version 6 looks three levels deep: not found on the fourth",
     {{6, 101, 5001, kShowsBracket}}, accept(6, 20, "Bracket", false), 0, false, {101}},
    {"version 7 looks four levels deep: found on the fourth",
     {{7, 101, 5001, kShowsBracket}}, accept(6, 20, "Bracket", false), 101, true, {101}},
    {"version 7 looks four levels deep: not found on the fifth",
     {{7, 101, 5001, kBracketLevel5}}, accept(6, 20, "Bracket", false), 0, false, {101}},
    {"an empty model name never matches, not even an empty name attribute",
     {{11, 101, 5001, kNamedEmpty}}, accept(7, 20, "", false), 0, false, {101}},
    {"the model name is compared case-sensitively",
     {{11, 101, 5001, kShowsBracket}}, accept(7, 20, "bracket", false), 0, false, {101}},
    {"an instance without a scene text is opened and closed but never chosen",
     {{11, 101, 5001, std::nullopt}, {10, 102, 5002, kEmpty}}, accept(7, 20, "", true), 102, false,
     {101, 102}},
    {"a root without child elements is not an empty scene",
     {{11, 101, 5001, kRootOnly}}, accept(7, 20, "", false), 0, false, {101}},
    {"only the root's first child tells whether the scene is empty",
     {{11, 101, 5001, kBusyAfterEmptyFirst}}, accept(7, 20, "", false), 101, false, {101}},
    {"a scene text that is not XML makes no candidate",
     {{11, 101, 5001, kNotXml}, {10, 102, 5002, kEmpty}}, accept(7, 20, "", true), 102, false,
     {101, 102}},
};
// clang-format on

class SceneTable : public ::testing::Test {
  protected:
    // Writes one record for each instance and a scene text only where there is one, so an instance
    // with nullopt is listed but has no scene to read. `started` counts up 1, 2, 3 along the
    // vector, and the minor version is fixed at 3, which the field test below relies on.
    void serve(const std::vector<Instance>& instances) {
        std::int64_t order = 0;
        for (const Instance& i : instances) {
            standin::InstanceRecord r;
            r.version_major = i.major;
            r.version_minor = 3;
            r.process_id = i.pid;
            r.tether_port = i.tether_port;
            r.started = ++order;
            if (i.scene) standin::write_scene(dir_.path(), i.pid, *i.scene);
            standin::write_instance(dir_.path(), r);
        }
    }
    // Offers the text as it stands instead of records, so that a test can serve broken markup or
    // leave out single fields.
    void serve_instances_text(const std::string& text) {
        testing_support::write_file(standin::instances_override(dir_.path()), text);
    }
    // Reads the process ids back from the query log in the order in which the instances were
    // opened. A line "open 101" gives 101: rfind with position 0 tests only the start of the line,
    // and substr(5) skips "open " with its blank.
    std::vector<std::int64_t> opened() const {
        std::vector<std::int64_t> pids;
        for (const std::string& line : standin::read_notes(dir_.path(), "query.log"))
            if (line.rfind("open ", 0) == 0) pids.push_back(std::stoll(line.substr(5)));
        return pids;
    }
    // Counts the log lines that begin with `word`; the comparison adds 1 or 0 for each line. It is
    // a prefix test, so "close" also counts a line that goes on with a process id.
    int notes(const std::string& word) const {
        int n = 0;
        for (const std::string& line : standin::read_notes(dir_.path(), "query.log"))
            n += line.rfind(word, 0) == 0;
        return n;
    }

    // Must stay declared before `query_`, whose initializer uses its path: members are constructed
    // in the order of their declaration and destroyed in reverse.
    testing_support::ScratchDir dir_;
    standin::StandinQuery query_{dir_.path()};
};

}  // namespace

// The rows share one fixture, and so one folder and one query object. Each row therefore has to
// clear what the row before it left behind.
TEST_F(SceneTable, ChoosesAndOpensAsEachRowSays) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        // This removes the query log along with the scenes and records. If it stayed, opened()
        // would also return the ids of earlier rows and the count of "instances" lines would grow
        // beyond 1.
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            std::filesystem::remove(entry.path());
        serve(row.instances);
        // Starts at the opposite of the expected value, so the row fails if select_instance leaves
        // the flag unwritten, also when false is expected.
        bool model_loaded = !row.model_loaded;
        const kiv::InstanceInfo chosen = kiv::select_instance(query_, row.selection, model_loaded);
        EXPECT_EQ(chosen.process_id, row.chosen);
        // found() has to agree with the process id: 0 stands for no choice, so the two checks
        // together rule out a half-filled result.
        EXPECT_EQ(chosen.found(), row.chosen != 0);
        EXPECT_EQ(model_loaded, row.model_loaded);
        // Selection does not stop at the first match. Where 101 already shows the model, 102 is
        // still expected to be opened after it.
        EXPECT_EQ(opened(), row.opened);
        EXPECT_EQ(notes("close"), static_cast<int>(row.opened.size())) << "every open is closed";
        // One selection asks for the list of instances exactly once and works on that one answer.
        EXPECT_EQ(notes("instances"), 1);
    }
}

TEST_F(SceneTable, ListsEveryFieldOfTheInstancesInDocumentOrder) {
    // Version 21 lies above the maximum of 20, so two of the three remain. Tether port 0 does not
    // remove the second one.
    serve({{11, 7001, 5001, kEmpty}, {9, 7002, 0, kEmpty}, {21, 7003, 5003, kEmpty}});
    const auto list = kiv::list_instances(query_, accept(7, 20, "", false));
    // An ASSERT, because the lines below index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].version_major, 11);
    EXPECT_EQ(list[0].version_minor, 3);
    EXPECT_EQ(list[0].process_id, 7001);
    EXPECT_EQ(list[0].tether_port, 5001);
    EXPECT_EQ(list[1].process_id, 7002);
    EXPECT_EQ(list[1].tether_port, 0);
}

TEST_F(SceneTable, BrokenInstancesTextsLeaveInstancesOut) {
    const auto instance = [](const std::string& fields) {
        return "<raydeck_instance>" + fields + "</raydeck_instance>";
    };
    // A complete set of fields, so wherever an instance made from it survives, the id listed is
    // 42.
    const std::string all =
        "<version_major>11</version_major><version_minor>0</version_minor>"
        "<process_id>42</process_id><tether_port>5000</tether_port>";
    // Only process ids are compared. " +11x" must read as 11 to fall within 7 to 20, and
    // 9000000000 must survive unclamped, as it does not fit 32 bits. A major version of
    // 99999999999 stays far above 20 even when clamped, so that instance is left out. For a
    // repeated tag the first element counts: an empty process_id after the full set is ignored,
    // before it the instance is lost.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::int64_t> listed;
    } cases[] = {
        {"not XML", "this is not XML", {}},
        {"unclosed elements", "<raydeck_instances><raydeck_instance>", {}},
        {"no root element", "<?xml version=\"1.0\"?>", {}},
        {"an empty text", "", {}},
        {"a field missing: only that instance goes",
         "<r>" + instance("<version_major>11</version_major><process_id>41</process_id>") +
             instance(all) + "</r>",
         {42}},
        {"a later field of the same tag does not count",
         "<r>" + instance(all + "<process_id></process_id>") + "</r>",
         {42}},
        {"an empty field element first in the document order",
         "<r>" + instance("<process_id/>" + all) + "</r>",
         {}},
        {"numbers with blanks, signs and trailing letters",
         "<r>" +
             instance("<version_major> +11x</version_major><version_minor>-1</version_minor>"
                      "<process_id>9000000000</process_id><tether_port>12ab</tether_port>") +
             "</r>",
         {9000000000}},
        {"numbers beyond 32 bits are clamped",
         "<r>" +
             instance("<version_major>99999999999</version_major><version_minor>0</version_minor>"
                      "<process_id>1</process_id><tether_port>1</tether_port>") +
             "</r>",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve_instances_text(c.text);
        std::vector<std::int64_t> listed;
        for (const auto& i : kiv::list_instances(query_, accept(7, 20, "", false)))
            listed.push_back(i.process_id);
        EXPECT_EQ(listed, c.listed);
    }
}

// Uses a LiveWorld instead of the fixture above, because the log text is read through it.
TEST(PeerTexts, WhatIsWrongWithThemIsLogged) {
    standin::LiveWorld world;
    world.install({standin::Installation{}});
    standin::StandinQuery query(world.instances());
    const auto serve = [&](const std::string& text) {
        testing_support::write_file(standin::instances_override(world.instances()), text);
    };
    // Three of the four fields are absent, yet the expected warning names just process_id.
    // Instances are numbered from 1 in the log.
    serve("<r><raydeck_instance><version_major>11</version_major></raydeck_instance></r>");
    EXPECT_TRUE(kiv::list_instances(query, {}).empty());
    serve("not XML");
    EXPECT_TRUE(kiv::list_instances(query, {}).empty());
    serve("<?xml version=\"1.0\"?>");
    EXPECT_TRUE(kiv::list_instances(query, {}).empty());

    // Read once after the three calls, so the warnings are looked for in one text and their order
    // is not checked.
    const std::string log = world.log_text();
    EXPECT_NE(log.find(" WARNING:  instance 1 lacks process_id; left out\n"), std::string::npos)
        << log;
    // The pattern ends after the colon and leaves the rest of the line open, whereas the other two
    // run up to the line break and so fix the whole message.
    EXPECT_NE(log.find(" WARNING:  instances text is not XML: "), std::string::npos) << log;
    EXPECT_NE(log.find(" WARNING:  instances text has no root element\n"), std::string::npos)
        << log;
}
