// The Qt-free layer's messages: each kind's two wordings take the same
// arguments, the file and line a reader adds, the English of the runners
// against the program's own words (which stay as they always read).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "project/atomic_file.h"
#include "project/message.h"
#include "project/project_file.h"
#include "project/state_file.h"
#include "support/small_model.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

namespace fs = std::filesystem;

std::set<int> Markers(const char* pattern) {
    std::set<int> found;
    for (const char* p = pattern; *p; ++p)
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') found.insert(p[1] - '0');
    return found;
}

// A wording that drops or invents an argument would print a bare "%3" or
// lose what the user needs to know.
TEST(Message, BothWordingsOfEveryKindTakeTheSameArguments) {
    for (int k = 0; k < int(TMessageKind::kCount); ++k) {
        const TMessagePattern& p = MessagePattern(TMessageKind(k));
        SCOPED_TRACE(p.Own);
        EXPECT_EQ(Markers(p.Own), Markers(p.English));
        const std::set<int> used = Markers(p.Own);
        // %1..%n without a gap.
        EXPECT_TRUE(used.empty() || (*used.begin() == 1 && *used.rbegin() == int(used.size())));
        // Words beside the arguments (but in the plain text's).
        if (TMessageKind(k) != TMessageKind::kText)
            EXPECT_NE(std::string(p.English).find_first_not_of("%1234567890 :'"), std::string::npos);
    }
    for (const TMessagePlace* place : {&kInFileAtLine, &kInFile, &kAtLine}) {
        EXPECT_EQ(Markers(place->Own), Markers(place->English));
    }
}

TEST(Message, ArgumentsAreNotExpandedAgain) {
    EXPECT_EQ(Substituted("%1 и %2", {"100%2", "b"}), "100%2 и b");
    EXPECT_EQ(Substituted("%2-%1", {"a", "b"}), "b-a");
    EXPECT_EQ(Substituted("%1 %3", {"a"}), "a %3");
    EXPECT_EQ(Substituted("100% и %", {}), "100% и %");
}

// Project files with what is wrong in them, read from disk: the window's
// words name the file and the line, the runners' English too, and what()
// reads as it always has.
TEST(Message, ProjectContentErrorsNameTheFileAndTheLine) {
    const support::TTempDir dir("ferlan-message");
    const std::string p = (dir / "x.zvp").string();
    struct Case {
        const char* name;
        std::string bytes;
        std::string what;     // what(), as it always read
        std::string own;      // the program's words, with the file
        std::string english;  // the runners'
    };
    const std::vector<Case> cases = {
        {"bad code", "N1 = 3\r\nN2 = 2\r\nN3 = 1\r\nPlan = {\r\n1\t1\t1\r\n1\tzz\t1\r\n}\r\n",
         "'zz' is not a valid integer value", "Файл \"" + p + "\", строка 6: 'zz' is not a valid integer value",
         p + ":6: 'zz' is not a valid integer value"},
        {"layer outside", "N1 = 3\r\nN2 = 1\r\nN3 = 2\r\n\r\nLayer 3 = {\r\n",
         "Строка 5: слой 3 вне сетки (допустимо от 1 до 2)",
         "Файл \"" + p + "\", строка 5: слой 3 вне сетки (допустимо от 1 до 2)",
         p + ":5: layer 3 lies outside the grid (1 to 2)"},
        {"size outside", "dT = 0,1\r\nN2 = 0\r\n", "Строка 2: недопустимое значение N2 = 0 (допустимо от 1 до 1000)",
         "Файл \"" + p + "\", строка 2: недопустимое значение N2 = 0 (допустимо от 1 до 1000)",
         p + ":2: N2 = 0 is out of range (1 to 1000)"},
        {"no project", "hello\r\n", "не файл проекта", "Файл \"" + p + "\": не файл проекта",
         "'" + p + "': not a project file"},
        {"NUL byte", std::string("N1 = 4\r\n\0", 9), "не файл проекта", "Файл \"" + p + "\": не файл проекта",
         "'" + p + "': not a project file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(p, std::ios::binary) << c.bytes;
        TModel m = support::MakeModel(4, 4, 4);
        try {
            LoadProjectFile(p, m, ',');
            ADD_FAILURE() << "loaded";
        } catch (const ProjectError& e) {
            EXPECT_EQ(e.what(), c.what);
            EXPECT_EQ(OwnText(e.Message), c.own);
            EXPECT_EQ(EnglishText(e.Message), c.english);
        }
    }
}

TEST(Message, FileErrorsSayTheSystemsReasonInEnglishForTheRunners) {
    const support::TTempDir dir("ferlan-message");
    const fs::path p = dir / "no" / "x.zvp";
    TModel m = support::MakeModel(4, 4, 4);
    for (bool save : {false, true}) {
        try {
            if (save)
                SaveProjectFile(p, m, ',');
            else
                LoadProjectFile(p, m, ',');
            ADD_FAILURE() << "no error";
        } catch (const ProjectError& e) {
            const std::string own = std::string(save ? "Не удалось создать файл \"" : "Не удалось открыть файл \"") +
                                    p.string() + "\": " + std::generic_category().message(ENOENT);
            EXPECT_EQ(e.what(), own);
            EXPECT_EQ(OwnText(e.Message), own);
            EXPECT_EQ(EnglishText(e.Message),
                      std::string(save ? "cannot write '" : "cannot open '") + p.string() + "': No such file or directory");
            EXPECT_EQ(FileErrorInEnglish(e), EnglishText(e.Message));
        }
    }
}

// The memory a grid needs, in GiB: a comma in the program's words, exactly
// as the solver's own text has it, a point in English.
TEST(Message, AGridWithoutMemoryIsWordedInBothLanguages) {
    TModel m = support::MakeModel(4, 4, 4);
    m.N1 = m.N2 = m.N3 = 1000;
    SetMemoryLimitForTesting(3u << 29);
    try {
        AllocateGrid(m);
        ADD_FAILURE() << "allocated";
    } catch (const AllocError& e) {
        const TMessage message = AllocMessage(e);
        EXPECT_EQ(OwnText(message), e.what());
        EXPECT_EQ(EnglishText(message),
                  "grid 1000 x 1000 x 1000 not created: not enough memory (68.2 GiB needed, 1.5 GiB available)");
    }
    SetMemoryLimitForTesting(0);
    m.N1 = 1001;
    try {
        AllocateGrid(m);
        ADD_FAILURE() << "allocated";
    } catch (const AllocError& e) {
        EXPECT_EQ(OwnText(AllocMessage(e)), e.what());
        EXPECT_EQ(EnglishText(AllocMessage(e)), "grid 1001 x 4 x 4 not created: each size must lie from 1 to 1000");
    }
}

// The state file's faults: the window's words as they were, what() the
// runners' English.
TEST(Message, StateFileFaultsInBothLanguages) {
    struct Case {
        StateError::TFault fault;
        const char* detail;
        int err;
        std::string own, english;
    };
    const Case cases[] = {
        {StateError::kNotState, "", 0, "Файл \"s.zvs\" не является файлом состояния", "'s.zvs': not a state file"},
        {StateError::kVersion, "7", 0, "Файл состояния \"s.zvs\": версия формата 7, программа читает версию 2",
         "'s.zvs': a state file of format version 7, this program reads version 2"},
        {StateError::kTruncated, "", 0, "Файл состояния \"s.zvs\": файл обрезан", "'s.zvs': the state file is cut short"},
        {StateError::kSizes, "block CELL", 0, "Файл состояния \"s.zvs\": размеры не сходятся (block CELL)",
         "'s.zvs': the state file's sizes are wrong: block CELL"},
        {StateError::kChecksum, "U1  ", 0,
         "Файл состояния \"s.zvs\": файл повреждён: блок U1 не сходится с контрольной суммой",
         "'s.zvs': the state file is damaged: block U1 fails its checksum"},
        {StateError::kContents, "time step 0", 0, "Файл состояния \"s.zvs\": недопустимые значения (time step 0)",
         "'s.zvs': the state file holds impossible values: time step 0"},
        {StateError::kSystem, "", ENOENT,
         "Не удалось прочитать файл \"s.zvs\": " + std::generic_category().message(ENOENT),
         "cannot read 's.zvs': No such file or directory"},
        {StateError::kSystem, "open", ENOENT,
         "Не удалось открыть файл \"s.zvs\": " + std::generic_category().message(ENOENT),
         "cannot open 's.zvs': No such file or directory"},
        {StateError::kSystem, "write", ENOSPC,
         "Не удалось записать файл \"s.zvs\": " + std::generic_category().message(ENOSPC),
         "cannot write 's.zvs': No space left on device"},
    };
    for (const Case& c : cases) {
        const StateError e(c.fault, "s.zvs", c.detail, c.err);
        EXPECT_EQ(StateErrorText(e), c.own);
        EXPECT_EQ(e.what(), c.english);
    }
}

}  // namespace
}  // namespace ferlan
