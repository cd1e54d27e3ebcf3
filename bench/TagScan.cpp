// The reference for loading an event file: reads the file in pieces of a megabyte into one buffer
// and only finds the events' opening and closing tags. Prints the events found and the time taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tag_scan FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        return 1;
    static const char kOpen[] = "<EVENT>";
    static const char kClose[] = "</EVENT>";
    std::vector<char> buffer(1 << 20);
    size_t kept = 0; // bytes of an unfinished tag carried to the next piece
    long opened = 0, closed = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, f);
        if (got == 0)
            break;
        const char* d = buffer.data();
        const size_t n = kept + got;
        size_t i = 0;
        while (i < n) {
            const void* lt = std::memchr(d + i, '<', n - i);
            if (!lt)
                break;
            i = size_t(static_cast<const char*>(lt) - d);
            if (n - i < sizeof kClose - 1)
                break;
            if (std::memcmp(d + i, kOpen, sizeof kOpen - 1) == 0)
                ++opened;
            else if (std::memcmp(d + i, kClose, sizeof kClose - 1) == 0)
                ++closed;
            ++i;
        }
        kept = n - i;
        std::memmove(buffer.data(), d + i, kept);
    }
    std::fclose(f);
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%ld %ld %lld\n", opened, closed, static_cast<long long>(ns));
    return opened == closed ? 0 : 1;
}
