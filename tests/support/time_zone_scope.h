#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vd::test {

// Sets the process's time zone (TZ, a POSIX zone string such as "CET-1CEST,M3.5.0,M10.5.0/3")
// for one scope and puts the old setting back.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
            hadZone_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        hadZone_ ? setenv("TZ", saved_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::string saved_;
    bool hadZone_ = false;
};

} // namespace vd::test
