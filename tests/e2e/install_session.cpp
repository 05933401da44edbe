#include "install_session.h"
#include <gtest/gtest.h>
#include "checks/package.h"
#include "resource.h"
#include "test_support.h"

const std::wstring kEnglish = L"Resources\\en.lproj\\";
const std::wstring kSpanish = L"Resources\\es.lproj\\";

const std::string kMarkerBytes("\x00\x04\x00\x02", 4);

std::string Records(const std::wstring &name, const std::string &text, int every, const std::string &changed)
{
    static const char kBinaryTail[] = "\r\n\0\x1a\xff";
    std::string bytes;
    for (int i = 0; i < 300; i++) {
        bytes += Utf8(name) + " #" + std::to_string(i) + ": " + (every && i % every == 0 ? changed : text);
        bytes.append(kBinaryTail, sizeof(kBinaryTail) - 1);
    }
    return bytes;
}

std::string Translate(std::string bytes)
{
    for (size_t at = 0; at + 10 < bytes.size(); at += 700)
        bytes.replace(at, 10, "перевод");
    return bytes + "русский";
}

FileTree SibeliusAsShipped()
{
    FileTree t;
    for (size_t i = 1; ManagedFiles[i]; i++)
        t[ManagedFiles[i]] = Records(ManagedFiles[i], "original text");
    t[L"Sibelius.exe"] = ReadBytesOrEmpty(TestBinDir() + L"\\version_6_2_0_88.exe");
    t[L"Sibelius.ini"] = "[Settings]\r\nLanguage=en\r\n";
    t[L"Help\\Readme.txt"] = "readme";
    t[L"Scores\\Examples\\Orchestral\\Symphony.sib"] = "score";
    t[L"Resources\\fr.lproj\\Aide.txt"] = "aide";
    t[kEnglish + L"Help.txt"] = "help";
    t[kEnglish + L"Strings\\Menus.txt"] = "File Edit View";
    t[kEnglish + L"Plugins\\Readme.txt"] = "about plug-ins";
    t[kEnglish + L"Plugins\\Tools\\Arrange.plg"] = "plug-in";
    t[kSpanish + L"Help.txt"] = "ayuda";
    t[kSpanish + L"Strings\\Menus.txt"] = "Archivo Editar Ver";
    t[kSpanish + L"Solo español.txt"] = "hola";
    t[kSpanish + L"Plugins\\Herramientas\\Arreglar.plg"] = "complemento";
    return WithFolders(t);
}

void InstallThroughWindow(SetupApp *app, const std::wstring &package)
{
    ASSERT_TRUE(app->Start(package + L"\\setup.exe", package));
    ASSERT_EQ(Utf8(kReadyLog), Utf8(app->Text(IDC_LOG)));
    ASSERT_TRUE(app->IsEnabled(IDC_INSTALL));
    ASSERT_EQ(IDC_INSTALL, app->DefaultId());
    ASSERT_EQ(IDC_INSTALL, app->FocusId());
    ASSERT_TRUE(app->PressKey(VK_RETURN));
    ASSERT_TRUE(app->WaitForLogEnding({L"File > Preferences > Language.\r\n", kRolledBack, kFailedSummary}))
        << Utf8(app->Text(IDC_LOG));
}

void ExpectInstallOverThenExit(SetupApp *app)
{
    EXPECT_FALSE(app->IsEnabled(IDC_INSTALL));
    EXPECT_TRUE(WaitUntil([&] { return app->FocusId() == IDC_EXIT; })) << "focus on " << app->FocusId();
    ASSERT_TRUE(app->Click(IDC_EXIT));
    DWORD code = 1;
    ASSERT_TRUE(app->WaitForExit(&code));
    EXPECT_EQ(0u, code);
}
