// The program of the benchmark's own applications: the launcher starts it as a person's Return would
// start any program, and it writes the monotonic time at which it began running, in nanoseconds, to the
// file named by its argument (complete or not at all), so that the benchmark can time Return -> started.
#include <cstdio>
#include <ctime>
#include <string>

int main(int argc, char **argv) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (argc != 2)
        return 2;
    const std::string path = argv[1];
    const std::string part = path + ".part";
    std::FILE *file = std::fopen(part.c_str(), "w");
    if (!file)
        return 1;
    const bool written =
        std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) > 0;
    if (std::fclose(file) != 0 || !written)
        return 1;
    return std::rename(part.c_str(), path.c_str()) == 0 ? 0 : 1;
}
