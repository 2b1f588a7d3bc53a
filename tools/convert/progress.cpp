// The progress bar of tintl convert, on a terminal only.
#include "convert/convert.h"

#include <filesystem>

#include <unistd.h>

namespace cli {

// Turns the bar on for a named file over 8 MiB whose size can be read, with standard error on a
// terminal.
Progress StartProgress(const std::string &name)
{
    Progress progress;
    if (name != "-" && isatty(STDERR_FILENO)) {
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(name, ec);
        progress.on = !ec && size > (8u << 20);
        progress.total = size;
    }
    return progress;
}

void ShowProgress(Progress &progress, uint64_t done)
{
    if (!progress.on)
        return;
    int percent = progress.total ? static_cast<int>(done * 100 / progress.total) : 100;
    // Redraws when the whole percentage changes, so frequent calls print little.
    if (percent == progress.shown)
        return;
    progress.shown = percent;
    char bar[41];
    // Rounds down: 50 percent fills 20 cells and 99 percent fills 39.
    int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
}

void EndProgress(Progress &progress)
{
    // Wipes the line if a percentage was drawn.
    if (progress.on && progress.shown >= 0)
        std::fputs("\r\033[K", stderr);
}

} // namespace cli
