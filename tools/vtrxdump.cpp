// vtrxdump: decodes a VTRX stream file into one line per command, or counts it, and
// paints the raster images of each sheet into PNG files.
// Exit status: 0 the stream decoded cleanly; 1 the file cannot be read or a picture
// cannot be written; 2 a wrong command line; 3 undecodable bytes were found; 4 every
// byte decoded but some commands failed their checks (a byte count, an image's length
// or row coding); 5 the stream opens a PJL job that it does not end (it was cut short),
// whatever else was found.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vtrx_decoder.h"

namespace {

constexpr int kExitCannotRead = 1;
constexpr int kExitCannotWrite = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUndecodable = 3;
constexpr int kExitFailedChecks = 4;
constexpr int kExitNoJobEnd = 5;

// The largest --dpi: an A3 sheet at 2400 dpi is 1.1 billion dots (140 MB), at 4800 four
// times that, more than a sheet may have.
constexpr uint32_t kMaxDpi = 2400;

constexpr const char* kUsage =
    "usage: vtrxdump [--summary] [--rows] [--png PICTURE [--dpi N]] FILE\n"
    "  decodes the VTRX stream in FILE ('-': the standard input) into one line per command:\n"
    "  offset (hex), mnemonic, fields, and '!' with the problem of a command that fails its checks\n"
    "  --summary  print counts instead (bytes, commands, ejects, page set-ups, the accounting\n"
    "             block's pages, trouble, PJL jobs, commands by kind and by name)\n"
    "  --rows     print the decoded rows of each image under its line ('#' black)\n"
    "  --png PICTURE  also paint the raster images of each sheet (one per CR FF) at the\n"
    "             job's resolution on its paper and write it as PNG: PICTURE for a stream\n"
    "             of one sheet, else PICTURE without its .png, then -1.png, -2.png ...\n"
    "  --dpi N    paint the pictures at N dots per inch, 1 to 2400 (default: the printer's unit\n"
    "             of FS \"&\", 600; a job printed at 300 dpi is painted at its own size with 300)\n"
    "exit status: 0 clean, 1 FILE cannot be read or a PICTURE cannot be written,\n"
    "  2 wrong command line,\n"
    "  3 undecodable bytes found, 4 commands that fail their checks,\n"
    "  5 the stream opens a PJL job (@PJL JOB) and ends before its end (@PJL EOJ)\n";

struct Options {
    bool summary = false;
    bool rows = false;
    std::string png;
    uint32_t dpi = 0;
    std::string file;
};

// Prints a command-line mistake and the usage; the usage status.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "vtrxdump: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Reads the whole file; false with errno's text in `error` when it cannot (a folder
// opens but fails its first read).
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    if (failed) error = std::strerror(errno);
    if (!standardInput) std::fclose(file);
    return !failed;
}

// A resolution of 1 to kMaxDpi dots per inch.
bool ParseDpi(std::string_view text, uint32_t* dpi) {
    if (text.empty() || text.size() > 4) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > kMaxDpi) return false;
    *dpi = value;
    return true;
}

// The file of sheet `number` (1-based) of `count`: the name itself for one sheet, else
// the name without ".png" and "-number.png".
std::string PictureName(const std::string& name, size_t number, size_t count) {
    if (count == 1) return name;
    static constexpr std::string_view kEnding = ".png";
    std::string stem = name;
    if (stem.size() > kEnding.size() && stem.compare(stem.size() - kEnding.size(), kEnding.size(), kEnding) == 0) {
        stem.resize(stem.size() - kEnding.size());
    }
    return stem + "-" + std::to_string(number) + ".png";
}

// Paints and writes every sheet; false (with a message) at the first that cannot be
// written.
bool WritePictures(const std::vector<vtrx::Command>& commands, const std::string& name, uint32_t dpi) {
    vtrx::RenderOptions render;
    render.resolution = dpi;
    const std::vector<vtrx::PageBitmap> pages = vtrx::RenderPages(commands, render);
    if (pages.empty()) {
        std::fprintf(stderr, "vtrxdump: the stream has no sheet; no picture written\n");
        return true;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string path = PictureName(name, i + 1, pages.size());
        std::string error;
        if (!vtrx::WritePng(pages[i], path, &error)) {
            std::fprintf(stderr, "vtrxdump: %s\n", error.c_str());
            return false;
        }
        std::fprintf(stderr, "vtrxdump: wrote %s (%u x %u dots at %u dpi, %zu images)\n", path.c_str(),
                     pages[i].width, pages[i].height, pages[i].resolution, pages[i].images);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--rows") {
            options.rows = true;
        } else if (arg == "--png") {
            if (i + 1 == argc || argv[i + 1][0] == '\0') return UsageError("--png needs a file name");
            options.png = argv[++i];
            // The listing has the standard output; the pictures need names of their own.
            if (options.png == "-") return UsageError("--png needs a file name; the standard output holds the listing");
        } else if (arg == "--dpi") {
            if (i + 1 == argc || !ParseDpi(argv[i + 1], &options.dpi)) {
                return UsageError("--dpi needs a number 1 to " + std::to_string(kMaxDpi));
            }
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {  // "-" alone is the standard input
            return UsageError("unknown option '" + std::string(arg) + "'");
        } else if (!options.file.empty()) {
            return UsageError("more than one file given");
        } else {
            options.file = arg;
        }
    }
    if (options.file.empty()) return UsageError("no file given");
    if (options.dpi != 0 && options.png.empty()) return UsageError("--dpi is for the pictures of --png");

    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFile(options.file, bytes, error)) {
        std::fprintf(stderr, "vtrxdump: cannot read '%s': %s\n",
                     options.file == "-" ? "the standard input" : options.file.c_str(), error.c_str());
        return kExitCannotRead;
    }

    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(bytes);
    if (options.summary) {
        std::fputs(vtrx::FormatSummary(vtrx::Summarise(commands)).c_str(), stdout);
    } else {
        for (const vtrx::Command& command : commands) {
            std::string text = vtrx::FormatCommand(command) + "\n";
            text += vtrx::FormatInnerCommands(command);
            if (options.rows && command.image) text += vtrx::FormatImageRows(*command.image);
            std::fputs(text.c_str(), stdout);
        }
    }

    if (!options.png.empty() && !WritePictures(commands, options.png, options.dpi)) return kExitCannotWrite;

    int status = 0;
    const size_t undecodable = vtrx::CountUndecodable(commands);
    const size_t failed = vtrx::CountProblems(commands);
    if (undecodable != 0) {
        const size_t first = vtrx::FirstTroubleOffset(commands, false);
        std::fprintf(stderr, "vtrxdump: %zu undecodable byte%s, the first at offset 0x%zx\n", undecodable,
                     undecodable == 1 ? "" : "s", first);
        status = kExitUndecodable;
    } else if (failed != 0) {
        const size_t first = vtrx::FirstTroubleOffset(commands, true);
        std::fprintf(stderr, "vtrxdump: %zu command%s, the first at offset 0x%zx\n", failed,
                     failed == 1 ? " fails its checks" : "s fail their checks", first);
        status = kExitFailedChecks;
    }
    const vtrx::StreamSummary summary = vtrx::Summarise(commands);
    if (summary.pjlJobsOpen != 0) {
        std::fprintf(stderr, "vtrxdump: the stream ends before the end of its job (%zu @PJL JOB, %zu @PJL EOJ)\n",
                     summary.pjlJobs, summary.pjlJobEnds);
        status = kExitNoJobEnd;
    }
    return status;
}
