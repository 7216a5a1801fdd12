/*
 * Builds main windows whose services report to the fixture. make() fills a MainformServices with
 * lambdas that capture the fixture, so a test scripts ui or systemError first, acts on the window
 * and then reads started, opened or quitRequests. The fixture must outlive its windows.
 */
#include "mainform_fixture.h"

#include "job_services.h"

#include <ctime>
#include <filesystem>

namespace vd::test {

// dir is declared before config_ and is therefore ready here. The variable must be set before a
// window looks for its settings.
MainformFixture::MainformFixture() : config_("XDG_CONFIG_HOME", dir.file("config").c_str()) {
    std::filesystem::create_directories(dir.file("tmp"));
    ini_.setIniFileName(iniFile());
}

std::string MainformFixture::iniFile() const {
    return dir.file("config/QuenfoldSoftware/Vardock/Vardock.ini");
}

std::unique_ptr<Tmainform> MainformFixture::make(std::vector<std::string> args) {
    MainformServices services;
    services.args = std::move(args);
    services.ui = &ui;
    services.startProgram = [this](const std::vector<std::string>& argv, std::string& error,
                                   const std::vector<std::string>& environment) {
        started.push_back(argv);
        startedEnvironments.push_back(environment);
        // Read at the time of the call, so a test can switch failure on after the window was made.
        error = systemError;
        return systemError.empty() ? 1 : -1;
    };
    services.shellOpen = [this](const std::string& file, std::string& error) {
        opened.push_back(file);
        error = systemError;
        return systemError.empty();
    };
    services.jobServices = [this] {
        JobServices job = DefaultJobServices();
        job.tempFolder = dir.file("tmp/");
        job.clock = [] {
            // tm counts years from 1900 and months from 0, so 5 is June; -1 lets mktime work out
            // daylight saving time.
            std::tm noon{};
            noon.tm_year = 2024 - 1900;
            noon.tm_mon = 5;
            noon.tm_mday = 19;
            noon.tm_hour = 12;
            noon.tm_isdst = -1;
            return std::mktime(&noon);
        };
        return job;
    };
    services.quitApplication = [this] { ++quitRequests; };
    return std::make_unique<Tmainform>(std::move(services));
}

std::unique_ptr<Tmainform> MainformFixture::open(std::vector<std::string> args) {
    auto form = make(std::move(args));
    form->show();
    return form;
}

} // namespace vd::test
