// Small helpers for the end-to-end scripts: read a pixel of a PPM screenshot,
// and ask a window to close the way a window manager's close button does.
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Skips whitespace and '#' comments up to the first byte of a token, then collects bytes until the
// next whitespace, which is only peeked at and stays in the stream. For "640 480" the first call
// gives "640" and leaves the space. Returns 0 when the input ends before a token starts, which is
// also the result for a file that could not be opened.
static int read_token(std::istream& in, std::string& out) {
    out.clear();
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
        } else if (!std::isspace(c)) {
            out.push_back(static_cast<char>(c));
            break;
        }
    }
    while ((c = in.peek()) != EOF && !std::isspace(c)) out.push_back(static_cast<char>(in.get()));
    return out.empty() ? 0 : 1;
}

// The rows lie one after another in rgb, three bytes a pixel, so pixel (x, y) starts at (y * width
// + x) * 3. With width 640, pixel (2, 1) starts at 1926.
struct image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

static int load_ppm(const char* path, image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, w, h, maxval;
    if (!read_token(in, magic) || magic != "P6" || !read_token(in, w) || !read_token(in, h) ||
        !read_token(in, maxval)) {
        std::cerr << "not a P6 image: " << path << "\n";
        return 0;
    }
    // One whitespace byte divides the header from the pixels, and read_token left it unread.
    // Skipping more than one could eat pixel bytes that happen to equal a space or a newline.
    in.get();
    img.width = std::stoi(w);
    img.height = std::stoi(h);
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    // A read that comes up short puts the stream in its fail state, so a truncated file gives 0.
    return in ? 1 : 0;
}

static int pixel(const char* path, int x, int y) {
    image img;
    if (!load_ppm(path, img)) return 2;
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        std::cerr << "pixel outside the " << img.width << "x" << img.height << " image\n";
        return 2;
    }
    const unsigned char* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
    return 0;
}

// Pixels of one colour inside a rectangle (inclusive corners).
static int count(const char* path, int x0, int y0, int x1, int y1, int r, int g, int b) {
    image img;
    if (!load_ppm(path, img)) return 2;
    long n = 0;
    // The rectangle may reach outside the image: columns -5 to 2 count as 0, 1 and 2.
    for (int y = std::max(0, y0); y <= y1 && y < img.height; y++)
        for (int x = std::max(0, x0); x <= x1 && x < img.width; x++) {
            const unsigned char* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            if (p[0] == r && p[1] == g && p[2] == b) n++;
        }
    std::printf("%ld\n", n);
    return 0;
}

static int close_window(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window. The result 0 means that the request was sent, not that the window has closed.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "pixel") == 0) return pixel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 10 && std::strcmp(argv[1], "count") == 0)
        return count(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                     std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9]));
    // Base 0 takes the window id in decimal or, with a leading 0x, in hexadecimal.
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return close_window(std::strtoul(argv[2], nullptr, 0));
    std::cerr << "usage: e2e_tool pixel FILE.ppm X Y | count FILE.ppm X0 Y0 X1 Y1 R G B | close WINDOW\n";
    return 2;
}
