#pragma once

// Measurements the benchmarks share: processor time and peak memory of this process.

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace zz::bench {

#ifdef Q_OS_UNIX
inline double Seconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif

// Processor time of the whole process (every thread), user and system: on a shared machine
// it moves far less than the wall clock.
inline double CpuSeconds()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage);
#else
    return 0;
#endif
}

// Processor time of the calling thread alone: what is left on the run's thread when work
// moves to a second one.
inline double ThreadCpuSeconds()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage);
#else
    return 0;
#endif
}

inline long PeakMiB()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#else
    return 0;
#endif
}

} // namespace zz::bench
