#pragma once

// What every benchmark reports its figures with.

#include <QtGlobal>

#include <algorithm>
#include <ctime>
#include <vector>

namespace kv20::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline const char *verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The processor time this process has used so far, all threads.
inline qint64 processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace kv20::bench
