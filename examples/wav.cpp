// orbel-wav: the sound files of the demonstration.
//   orbel-wav tone OUT.wav SECONDS HZ   a mono sine at half scale, 48 kHz, 32-bit float
//   orbel-wav levels IN.wav PARTS       each channel's RMS level in dBFS over PARTS
//                                       equal stretches of the file, one row per channel
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sndfile.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orbel-wav tone OUT.wav SECONDS HZ | orbel-wav levels IN.wav PARTS\n");
    return 2;
}

// Whether text is wholly the number that end says it reads, with nothing
// before or after it: "4k", "2s", "abc" and the empty text are not numbers.
bool wholly(const char *text, const char *end)
{
    if (end != text && *end == '\0' && !std::isspace((unsigned char)text[0]))
        return true;
    std::fprintf(stderr, "orbel-wav: not a number: \"%s\"\n", text);
    return false;
}

// A number such as "2", "0.25" or "1e3".
bool readNumber(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    return wholly(text, end);
}

// A whole number in decimal.
bool readCount(const char *text, long &value)
{
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return wholly(text, end);
}

int tone(const char *path, double seconds, double hz)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // A WAV file's data holds less than 4 GiB: 2^30 samples of 4 bytes.
    const double mostSeconds = std::floor(0x1p30 / info.samplerate);
    if (!(seconds >= 0 && seconds <= mostSeconds) || !std::isfinite(hz)) {
        std::fprintf(stderr, "orbel-wav: a tone lasts from 0 to %.0f seconds, at a finite frequency\n", mostSeconds);
        return 2;
    }
    SNDFILE *f = sf_open(path, SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "orbel-wav: cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    // Its peak chunk holds the time of writing: without it, the same tone is the same bytes every time.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t frames = (sf_count_t)(seconds * info.samplerate);
    std::vector<float> block(4096);
    bool ok = true;
    for (sf_count_t from = 0; from < frames && ok; from += (sf_count_t)block.size()) {
        const sf_count_t n = std::min(frames - from, (sf_count_t)block.size());
        for (sf_count_t i = 0; i < n; i++)
            block[(size_t)i] = (float)(0.5 * std::sin(2 * M_PI * hz * (double)(from + i) / info.samplerate));
        ok = sf_writef_float(f, block.data(), n) == n;
    }
    return sf_close(f) == 0 && ok ? 0 : 1;
}

int levels(const char *path, long parts)
{
    SF_INFO info{};
    SNDFILE *f = sf_open(path, SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "orbel-wav: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const size_t channels = (size_t)info.channels;
    std::vector<double> frames((size_t)info.frames * channels);
    sf_count_t read = sf_readf_double(f, frames.data(), info.frames);
    sf_close(f);
    std::printf("%s: %d channels, %.2f s; RMS level in dBFS over %ld parts\n", path, info.channels,
                (double)read / info.samplerate, parts);
    for (size_t c = 0; c < channels; c++) {
        std::printf("channel %zu:", c + 1);
        for (long p = 0; p < parts; p++) {
            sf_count_t from = read * p / parts, to = read * (p + 1) / parts;
            double sum = 0;
            for (sf_count_t i = from; i < to; i++)
                sum += frames[(size_t)i * channels + c] * frames[(size_t)i * channels + c];
            double rms = to > from ? std::sqrt(sum / (double)(to - from)) : 0;
            if (rms > 1e-5)
                std::printf(" %5.0f", 20 * std::log10(rms));
            else
                std::printf("     -");
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds, hz;
    long parts;
    if (argc == 5 && !std::strcmp(argv[1], "tone"))
        return readNumber(argv[3], seconds) && readNumber(argv[4], hz) ? tone(argv[2], seconds, hz) : 2;
    if (argc == 4 && !std::strcmp(argv[1], "levels") && readCount(argv[3], parts) && parts > 0)
        return levels(argv[2], parts);
    return usage();
}
