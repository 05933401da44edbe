#include <gtest/gtest.h>
#include <vector>
#include "checks/install_paths.h"
#include "checks/path_room.h"
#include "common/paths.h"
#include "common/state.h"
#include "file_tree.h"
#include "test_support.h"

namespace {

const char *Name(PathRoom room)
{
    switch (room) {
    case PathRoom::Enough:
        return "enough";
    case PathRoom::PackageTooLong:
        return "package too long";
    case PathRoom::TargetTooLong:
        return "target too long";
    }
    return "?";
}

PathRoomInput Lengths(size_t package, size_t target)
{
    PathRoomInput input;
    input.package = package;
    input.target = target;
    return input;
}

PathRoomInput WithFiles(PathRoomInput input, size_t file, size_t folder)
{
    input.packageFiles = {file, folder};
    return input;
}

PathRoomInput WithEnglish(PathRoomInput input, size_t file, size_t folder)
{
    input.english = {file, folder};
    return input;
}

PathRoomInput WithSpanish(PathRoomInput input, size_t file, size_t folder)
{
    input.spanish = {file, folder};
    return input;
}

} // namespace

// The longest managed name, Resources\es.lproj\SARIResources.dll, has 36
// characters. Its delta, P\patches\NAME.xdelta, is the longest step path on
// the package side (P + 52), and TargetDir\NAME the longest on the target
// side (T + 37, one more than the work folder's entry, T + 36): both must stay
// under 260. Below `files` (P + 6) a walk path stays under 1024, as do
// TargetDir\REL and the language folders' TargetDir\Resources\xx.lproj\REL
// (T + 19 + 1 + REL); a folder adds its search pattern, two characters.
TEST(RoomForPaths, EveryComposedPathAgainstTheLimitOfItsBuffer)
{
    struct Case {
        const char *name;
        PathRoomInput input;
        PathRoom room;
    } cases[] = {
        {"both folders at their longest", Lengths(207, 222), PathRoom::Enough},
        {"package one too long: a delta would not fit", Lengths(208, 222), PathRoom::PackageTooLong},
        {"target one too long: a managed file would not fit", Lengths(207, 223), PathRoom::TargetTooLong},
        {"both too long: the package is named", Lengths(208, 223), PathRoom::PackageTooLong},
        {"a package folder whose absolute form could not be had", Lengths(kPathChars, 10), PathRoom::PackageTooLong},
        {"short folders, no trees", Lengths(3, 3), PathRoom::Enough},

        {"package file at its longest below files", WithFiles(Lengths(100, 100), 916, 0), PathRoom::Enough},
        {"package file one too long", WithFiles(Lengths(100, 100), 917, 0), PathRoom::PackageTooLong},
        {"package folder at its longest below files", WithFiles(Lengths(100, 100), 0, 914), PathRoom::Enough},
        {"package folder one too long", WithFiles(Lengths(100, 100), 0, 915), PathRoom::PackageTooLong},
        // With a short package folder, the same entry in the target is the
        // longer path.
        {"package file at its longest in the target", WithFiles(Lengths(10, 100), 922, 0), PathRoom::Enough},
        {"package file one too long in the target", WithFiles(Lengths(10, 100), 923, 0), PathRoom::TargetTooLong},
        {"package folder at its longest in the target", WithFiles(Lengths(10, 100), 0, 920), PathRoom::Enough},
        {"package folder one too long in the target", WithFiles(Lengths(10, 100), 0, 921),
         PathRoom::TargetTooLong},
        {"a tree the walk could not follow", WithFiles(Lengths(10, 10), 0, kWalkPathChars),
         PathRoom::PackageTooLong},

        {"English file at its longest", WithEnglish(Lengths(10, 100), 903, 0), PathRoom::Enough},
        {"English file one too long", WithEnglish(Lengths(10, 100), 904, 0), PathRoom::TargetTooLong},
        {"English folder at its longest", WithEnglish(Lengths(10, 100), 0, 901), PathRoom::Enough},
        {"English folder one too long", WithEnglish(Lengths(10, 100), 0, 902), PathRoom::TargetTooLong},
        {"Spanish file at its longest", WithSpanish(Lengths(10, 100), 903, 0), PathRoom::Enough},
        {"Spanish file one too long", WithSpanish(Lengths(10, 100), 904, 0), PathRoom::TargetTooLong},
        {"Spanish folder at its longest", WithSpanish(Lengths(10, 100), 0, 901), PathRoom::Enough},
        {"Spanish folder one too long", WithSpanish(Lengths(10, 100), 0, 902), PathRoom::TargetTooLong},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Name(c.room), Name(RoomForPaths(c.input))) << c.name;
}

class MeasurePathRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        GetCurrentDirectoryW(MAX_PATH, savedCurrent_);
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(savedCurrent_);
        ResetProgramState();
    }

private:
    WCHAR savedCurrent_[MAX_PATH] = {};
};

TEST_F(MeasurePathRoomTest, LongestEntriesOfTheThreeTreesAndTheFolders)
{
    TempDir package, target;
    ASSERT_TRUE(WriteTree(package.Path(), {
        {L"setup.exe", "setup"},
        {L"files\\ReadMe.txt", "a"},
        {L"files\\Resources\\es.lproj\\Strings\\Menus.txt", "b"},
        {L"files\\Scores\\Examples\\Orchestral\\", ""},
        {L"patches\\A very long name that is not below files.crc32", "c"},
    }));
    ASSERT_TRUE(WriteTree(target.Path(), {
        {L"A very long name that is in no walked tree at all.txt", "d"},
        {L"Resources\\en.lproj\\Help.txt", "e"},
        {L"Resources\\en.lproj\\Plugins\\Tools\\Arrange.plg", "f"},
        {L"Resources\\es.lproj\\Solo.txt", "g"},
        {L"Resources\\es.lproj\\Plugins\\", ""},
    }));
    ASSERT_TRUE(SetSetupDir(package.Path().c_str()));
    ASSERT_TRUE(SetTargetDir(target.Path().c_str()));

    PathRoomInput room;
    MeasurePathRoom(&room);
    EXPECT_EQ(package.Path().size(), room.package);
    EXPECT_EQ(target.Path().size(), room.target);
    EXPECT_EQ(std::wstring(L"Resources\\es.lproj\\Strings\\Menus.txt").size(), room.packageFiles.file);
    EXPECT_EQ(std::wstring(L"Scores\\Examples\\Orchestral").size(), room.packageFiles.folder);
    EXPECT_EQ(std::wstring(L"Plugins\\Tools\\Arrange.plg").size(), room.english.file);
    EXPECT_EQ(std::wstring(L"Plugins\\Tools").size(), room.english.folder);
    EXPECT_EQ(std::wstring(L"Solo.txt").size(), room.spanish.file);
    EXPECT_EQ(std::wstring(L"Plugins").size(), room.spanish.folder);

    // Trees that are not there add nothing.
    RemoveTree(package / L"files");
    RemoveTree(target / L"Resources");
    MeasurePathRoom(&room);
    for (const TreeReach *reach : {&room.packageFiles, &room.english, &room.spanish}) {
        EXPECT_EQ(0u, reach->file);
        EXPECT_EQ(0u, reach->folder);
    }
}

TEST_F(MeasurePathRoomTest, PackageFolderCountsAtTheLongerOfItsGivenAndItsAbsoluteForm)
{
    TempDir package;
    const std::wstring absolute = package.Path();
    ASSERT_EQ(L':', absolute[1]);
    ASSERT_TRUE(SetCurrentDirectoryW(absolute.c_str()));
    // Longer as given than as an absolute path.
    const std::wstring roundabout = absolute + L"\\..\\" + absolute.substr(absolute.find_last_of(L'\\') + 1);
    struct Case {
        std::wstring given;
        size_t counted;
    } cases[] = {
        {absolute, absolute.size()},
        {L".", absolute.size()},
        {L".\\.\\.", absolute.size()},
        {roundabout, roundabout.size()},
        // A package at a drive's root, started as E:\setup.exe, has the folder
        // "E:", which alone would name that drive's current folder.
        {absolute.substr(0, 2), 2},
    };
    for (const Case &c : cases) {
        ResetProgramState();
        ASSERT_TRUE(SetSetupDir(c.given.c_str()));
        PathRoomInput room;
        MeasurePathRoom(&room);
        EXPECT_EQ(c.counted, room.package) << Utf8(c.given);
    }
}

namespace {

// The parts a row is composed with at their longest, or none.
std::vector<std::wstring> LongestParts(const InstallPathRow &row)
{
    switch (row.part) {
    case PathPart::None:
        return {L""};
    case PathPart::Listed: {
        std::vector<std::wstring> parts;
        for (const WCHAR *const *part = row.parts; *part; part++)
            parts.push_back(*part);
        return parts;
    }
    case PathPart::Named:
        return {std::wstring(row.partChars, L'n')};
    case PathPart::Walked:
        break;
    }
    return {L"Scores\\Readme.txt"};
}

} // namespace

// Where start-up finds room, every path of the table composes in its buffer;
// one character more on either side and the check refuses. A row added to
// the table is held to the same.
TEST_F(MeasurePathRoomTest, EveryInstallPathComposesWhereTheCheckFindsRoom)
{
    const size_t longestPackage = 207, longestTarget = 222;
    ASSERT_EQ(PathRoom::Enough, RoomForPaths(Lengths(longestPackage, longestTarget)));
    ASSERT_EQ(PathRoom::PackageTooLong, RoomForPaths(Lengths(longestPackage + 1, longestTarget)));
    ASSERT_EQ(PathRoom::TargetTooLong, RoomForPaths(Lengths(longestPackage, longestTarget + 1)));
    ASSERT_TRUE(SetSetupDir((L"C:\\" + std::wstring(longestPackage - 3, L'p')).c_str()));
    ASSERT_TRUE(SetTargetDir((L"D:\\" + std::wstring(longestTarget - 3, L't')).c_str()));
    for (size_t i = 0; i < kInstallPathCount; i++) {
        const InstallPathRow &row = kInstallPaths[i];
        for (const std::wstring &part : LongestParts(row)) {
            std::vector<WCHAR> buf(row.bufferChars);
            EXPECT_TRUE(ComposeInstallPathIn(buf.data(), buf.size(), InstallPath(i), part.empty() ? nullptr : part.c_str()))
                << "row " << i << " with " << Utf8(part);
        }
    }
}

TEST(ComposeInstallPath, RefusesWhatTheTableDoesNotMeasure)
{
    ResetProgramState();
    ASSERT_TRUE(SetSetupDir(L"C:\\package"));
    ASSERT_TRUE(SetTargetDir(L"C:\\Sibelius 6"));
    WCHAR path[kPathChars];
    EXPECT_TRUE(ComposeInstallPath<InstallPath::Delta>(path, ManagedFiles[2]));
    EXPECT_EQ(std::wstring(L"C:\\package\\patches\\Resources\\es.lproj\\Resources.dll.xdelta"), path);
    EXPECT_TRUE(ComposeInstallPath<InstallPath::WorkEntry>(path, L"n12"));
    EXPECT_EQ(std::wstring(L"C:\\Sibelius 6\\.velmorand.install\\n12"), path);

    EXPECT_FALSE(ComposeInstallPath<InstallPath::Delta>(path, L"Resources\\ru.lproj\\Resources.dll"));
    EXPECT_EQ(std::wstring(), path);
    EXPECT_FALSE(ComposeInstallPath<InstallPath::Delta>(path));
    EXPECT_FALSE(ComposeInstallPath<InstallPath::Decoder>(path, L"extra"));
    EXPECT_FALSE(ComposeInstallPath<InstallPath::WorkEntry>(path, std::wstring(kWorkEntryChars + 1, L'n').c_str()));
    // The buffer must be the one the row is measured for.
    WCHAR wide[kWalkPathChars];
    EXPECT_FALSE(ComposeInstallPathIn(wide, COUNTOF(wide), InstallPath::Decoder, nullptr));
    ResetProgramState();
}
