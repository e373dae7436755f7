// The pre-scan of STEP text: statements split only where the text does (not inside strings or
// comments, nor where the bytes happen to arrive), the faces a file declares, and the assembly
// graph's cycles, depth and size.
#include <gtest/gtest.h>

#include <string>

#include "step_scan.h"

namespace cad_test {
namespace {

const std::string kStep = R"(/* written by hand */ ISO-10303-21;
HEADER; FILE_NAME('a;b','it''s #3=ADVANCED_FACE(',(''),(''),'','',''); ENDSEC;
DATA;
#1 = ADVANCED_FACE('f;1',(#10),#20,.T.);
#2=FACE_SURFACE('',(#11),#21,.F.); /* #99=ADVANCED_FACE('',(),#1,.T.); */
#3=CLOSED_SHELL('',(#1,#2,#4,#5));
#4=ORIENTED_FACE('',*,#1,.F.);
#6=MANIFOLD_SOLID_BREP('',#3);
#7=PRODUCT('p','p',$,(#8));
#8=NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','n;#1','d',#30,#31,$);
#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3)REPRESENTATION_CONTEXT('',''));
#12=ADVANCED_FACE('left over by the writer',(#13),#22,.T.);
ENDSEC;
END-ISO-10303-21;
)";

cad::StepScanner scanned(const std::string& text, std::size_t chunk) {
    cad::StepScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        if (!scanner.feed(text.data() + at, std::min(chunk, text.size() - at))) break;
    return scanner;
}

TEST(StepScan, CountsWhatTheFileDeclaresWhereverTheBytesAreCut) {
    for (std::size_t chunk : {kStep.size(), std::size_t(1), std::size_t(7)}) {
        const cad::StepScanner scanner = scanned(kStep, chunk);
        EXPECT_TRUE(scanner.is_step()) << chunk;
        EXPECT_TRUE(scanner.complete()) << chunk;
        const cad::StepDeclared declared = scanner.declared();
        // The shell lists #1, #2 and #5 (defined or not); #4 stands for #1. #12 belongs to no
        // shell, so to no solid: readers leave such faces out, and so does the count.
        EXPECT_EQ(declared.faces, 3) << chunk;
        EXPECT_EQ(declared.solids, 1) << chunk;
        EXPECT_EQ(declared.products, 1) << chunk;
        EXPECT_EQ(declared.uses, (std::vector<std::pair<long, long>>{{30, 31}})) << chunk;
    }
}

TEST(StepScan, JudgesTheFormatFromTheFirstStatement) {
    const struct {
        std::string text;
        bool step, complete;
    } cases[] = {
        {kStep, true, true},
        {kStep.substr(0, kStep.find("ENDSEC;\nEND")), true, false},  // cut off
        {"ISO-10303-22;\nDATA;\n", false, false},
        {std::string(4, '\0') + "ISO-10303-21;", false, false},
        {"'ISO-10303-21';", false, false},
        {"Dear reader, this is no model;", false, false},
    };
    for (const auto& c : cases) {
        const cad::StepScanner scanner = scanned(c.text, 5);
        EXPECT_EQ(scanner.is_step(), c.step) << c.text;
        EXPECT_EQ(scanner.complete(), c.complete) << c.text;
    }
}

TEST(StepScan, AssembliesThatContainThemselvesOrGrowTooLargeAreRefused) {
    cad::AssemblyLimits limits;
    limits.max_depth = 4;
    limits.max_placements = 100;
    std::string error;
    // A tree of three levels and a part used twice.
    EXPECT_TRUE(cad::check_assemblies({{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}}, limits, error))
        << error;
    EXPECT_FALSE(cad::check_assemblies({{1, 2}, {2, 3}, {3, 1}}, limits, error));
    EXPECT_NE(error.find("contains itself"), std::string::npos) << error;
    EXPECT_FALSE(cad::check_assemblies({{1, 1}}, limits, error));
    EXPECT_FALSE(cad::check_assemblies({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, limits, error));
    EXPECT_NE(error.find("nested more than 4 deep"), std::string::npos) << error;
    // Each level uses the next twice: 2 + 4 + 8 + 16 + 32 + 64 placements below the top.
    std::vector<std::pair<long, long>> doubling;
    for (long level = 1; level <= 6; ++level) {
        doubling.emplace_back(level, level + 1);
        doubling.emplace_back(level, level + 1);
    }
    limits.max_depth = 10;
    EXPECT_FALSE(cad::check_assemblies(doubling, limits, error));
    EXPECT_NE(error.find("more than 100 parts"), std::string::npos) << error;
}

TEST(StepScan, ListsLongerThanTheBoundAreRefused) {
    const struct {
        std::string data;
        bool refused;
    } cases[] = {
        {"#1=CLOSED_SHELL('',(#2,#3,#4));", false},
        {"#1=CLOSED_SHELL('',(#2,#3,#4,#5));", true},
        {"#1=B_SPLINE_CURVE_WITH_KNOTS('',3,(#2,#3),.F.,(4,4),(0.,1.,2.,3.));", true},
        // Lists within lists count their own items, strings and comments none.
        {"#1=X('a,b,c,d',((#2,#3,#4),(#5,#6,#7),(1,2,3)),/* ,,,, */(#8));", false},
        // Each statement's lists start afresh; an entity's arguments are a list too.
        {"#1=X((#2,#3,#4));#5=X((#6,#7,#8));", false},
        {"#1=X(1,2,3,4,5);", true},
        {"#1=(A((1,2,3))B((4,5,6,7)));", true},
    };
    for (const auto& c : cases) {
        const std::string text =
            "ISO-10303-21;HEADER;ENDSEC;DATA;" + c.data + "ENDSEC;END-ISO-10303-21;";
        for (std::size_t chunk : {text.size(), std::size_t(3)}) {
            cad::StepScanner scanner(3);
            bool fed = true;
            for (std::size_t at = 0; at < text.size() && fed; at += chunk)
                fed = scanner.feed(text.data() + at, std::min(chunk, text.size() - at));
            EXPECT_EQ(!fed, c.refused) << c.data;
            EXPECT_TRUE(scanner.is_step()) << c.data;
            if (c.refused) {
                EXPECT_NE(scanner.refusal().find("a list of more than 3 items (in entity #1)"),
                          std::string::npos)
                    << scanner.refusal();
            }
        }
    }
}

}  // namespace
}  // namespace cad_test
