// Handing the terminal to the operating system and back: the box's screen is
// kept in "dosvid.vmr" while another program (or the operator's look at the
// shell) has the terminal.
//
// "dosvid.vmr": width and lines as 16-bit little-endian numbers, then
// width x lines cells of 2 bytes (character, attribute), row by row.
#include "desktop/desktop.h"

#include "desktop/screen.h"
#include "desktop/term.h"
#include "desktop/window.h"

#include <cstdio>
#include <vector>

namespace vm {

namespace {
const char vidfile[] = "dosvid.vmr";

void put16(std::vector<unsigned char>& out, int v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

int read_back() {
    FILE* f = fopen(vidfile, "rb");
    if (!f) return -1;
    unsigned char hdr[4];
    int rc = -1;
    if (fread(hdr, 1, 4, f) == 4) {
        const int width = hdr[0] | hdr[1] << 8, lines = hdr[2] | hdr[3] << 8;
        if (width == scr.width && lines == scr.lines) {
            std::vector<unsigned char> cells(size_t(width * lines * 2));
            if (fread(cells.data(), 1, cells.size(), f) == cells.size()) {
                for (int y = 0, i = 0; y < lines; ++y)
                    for (int x = 0; x < width; ++x, i += 2) scr_put(x, y, cells[size_t(i)], cells[size_t(i + 1)]);
                rc = 0;
            }
        }
    }
    fclose(f);
    return rc;
}
} // namespace

void vidsave(bool onekey) {
    std::vector<unsigned char> out;
    put16(out, scr.width);
    put16(out, scr.lines);
    for (int y = 0; y < scr.lines; ++y)
        for (int x = 0; x < scr.width; ++x) {
            out.push_back(static_cast<unsigned char>(scr.cells[y][x] & 0xFF));
            out.push_back(static_cast<unsigned char>(scr.cells[y][x] >> 8));
        }
    if (FILE* f = fopen(vidfile, "wb")) {
        fwrite(out.data(), 1, out.size(), f);
        fclose(f);
    }
    term_suspend(onekey);
}

void vidrestore() {
    if (read_back() != 0) scr_clear(std::uint16_t(attr(C_DESKTOP) << 8 | ' '));
    remove(vidfile);
    term_resume();
    want_redraw();
}

} // namespace vm
