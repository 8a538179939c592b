// GoogleTest main for every test executable: a QApplication on the offscreen platform (set
// by ctest) and, for each test, a fresh temporary working directory with a copy of Data/.
#include <clocale>
#include <filesystem>
#include <random>

#include <QApplication>
#include <QByteArray>
#include <QLocale>

#include <gtest/gtest.h>

#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

class TWorkDirListener final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        fHome = fs::current_path();
        std::random_device Rd;
        fDir = fs::temp_directory_path() / ("corvane-test-" + std::to_string(Rd()) + std::to_string(Rd()));
        fs::create_directories(fDir);
        fs::copy(TestPaths::SourceData(), fDir / "Data", fs::copy_options::recursive);
        fs::current_path(fDir);
        // The program's own data folder (its outbox file) is the test's too.
        qputenv("XDG_DATA_HOME", (fDir / "xdg-data").string().c_str());
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        fs::current_path(fHome);
        std::error_code Ignored;
        fs::remove_all(fDir, Ignored);
    }

private:
    fs::path fHome;
    fs::path fDir;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    // Number formatting in tests never follows the machine's settings.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    testing::UnitTest::GetInstance()->listeners().Append(new TWorkDirListener);
    return RUN_ALL_TESTS();
}
