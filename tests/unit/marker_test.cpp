/*
 * Runs CheckNotInstalled against a fresh target folder for each kind of marker and compares both
 * its result and the whole log text, so a changed word or line end in the messages fails the test
 * too.
 */
#include <gtest/gtest.h>
#include "common/progress_log.h"
#include "checks/marker.h"
#include "common/state.h"
#include "installations.h"
#include "test_support.h"

namespace {

class MarkerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
    // ASSERT_TRUE returns only from this helper: if the target is refused, the failure is recorded
    // but the calling test carries on.
    void UseTarget(const std::wstring &dir) { ASSERT_TRUE(SetTargetDir(dir.c_str())); }
};

} // namespace

TEST_F(MarkerTest, CheckNotInstalledTranscripts)
{
    const std::wstring header = L"Проверяю отсутствие своих следов...";
    const std::wstring clean = header + L"  ок!\r\n";
    const std::wstring installed = header + L"  ошибка!\r\n** Sibelius 6 уже был русифицирован этой программой.\r\n";
    enum class Marker { None, Written, Empty, Folder };
    struct Case { const char *name; Marker marker; bool ok; std::wstring log; } cases[] = {
        {"no marker", Marker::None, true, clean},
        {"marker written by the installer", Marker::Written, false, installed},
        {"empty file: only presence counts", Marker::Empty, false, installed},
        {"folder of the marker's name", Marker::Folder, false, installed},
    };
    for (const Case &c : cases) {
        TempDir target;
        // SetUp runs once for the whole table, so each case resets again before setting its
        // target; the exact log comparison below must see only this case's lines.
        ResetProgramState();
        UseTarget(target.Path());
        switch (c.marker) {
        case Marker::None: break;
        case Marker::Written: ASSERT_TRUE(WriteBytes(target / kMarkerName, kMarkerBytes)); break;
        case Marker::Empty: ASSERT_TRUE(WriteBytes(target / kMarkerName, "")); break;
        case Marker::Folder: ASSERT_TRUE(MakeFolders(target / kMarkerName)); break;
        }
        EXPECT_EQ(c.ok, CheckNotInstalled()) << c.name;
        EXPECT_EQ(Utf8(c.log), Utf8(LogText())) << c.name;
    }
}
