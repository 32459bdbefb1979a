// The time from a key or a mouse press to the screen that answers it, on
// the real window: each is sent through the X server's test extension as a
// person's would come, and the window's pixels are read back (shared
// memory, a fraction of a millisecond a look) until they change. The
// program draws nothing while it waits, so the first change is its answer.
//   key_latency WINDOW ROUNDS EVENT...
// An event is a key as its X keysym name (d b n Right), or a mouse press
// NAME=B@X,Y: button B (1 left, 3 right, 4 and 5 the wheel) with the
// pointer at the window's point (X, Y), moved there before the clock starts.
// Prints one line per event with its median and slowest time; one that
// changed nothing within a second is reported as such and not counted.
//   key_latency WINDOW pixels X,Y...
// prints the colour ("R G B") of each of the window's points instead, one
// line each, for finding where to click.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test extension's one call used, looked up at run time: its headers
// are not needed to build this.
typedef int (*fake_key_fn)(Display*, unsigned int, int, unsigned long);
fake_key_fn fake_key = nullptr;
typedef int (*fake_button_fn)(Display*, unsigned int, int, unsigned long);
fake_button_fn fake_button = nullptr;
typedef int (*fake_motion_fn)(Display*, int, int, int, unsigned long);
fake_motion_fn fake_motion = nullptr;

Display* display = nullptr;
Window window = 0;
XImage* image = nullptr;
XShmSegmentInfo segment;
std::size_t image_bytes = 0;

bool open_window(const char* id) {
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst != nullptr) {
        fake_key = reinterpret_cast<fake_key_fn>(dlsym(xtst, "XTestFakeKeyEvent"));
        fake_button = reinterpret_cast<fake_button_fn>(dlsym(xtst, "XTestFakeButtonEvent"));
        fake_motion = reinterpret_cast<fake_motion_fn>(dlsym(xtst, "XTestFakeMotionEvent"));
    }
    display = XOpenDisplay(nullptr);
    if (fake_key == nullptr || fake_button == nullptr || fake_motion == nullptr || display == nullptr ||
        !XShmQueryExtension(display))
        return false;
    window = static_cast<Window>(std::strtoul(id, nullptr, 0));
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return false;
    image = XShmCreateImage(display, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &segment,
                            static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (image == nullptr) return false;
    image_bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, image_bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return false;
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    bool ok = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return ok;
}

void look(std::vector<char>& into) {
    XShmGetImage(display, window, image, 0, 0, AllPlanes);
    into.assign(image->data, image->data + image_bytes);
}

bool changed_from(const std::vector<char>& before) {
    XShmGetImage(display, window, image, 0, 0, AllPlanes);
    return std::memcmp(image->data, before.data(), image_bytes) != 0;
}

double millis_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A mouse press NAME=B@X,Y; 0 when the text is none.
struct press {
    unsigned int button;
    int x, y;
};

int parse_press(const char* text, press* p) {
    const char* at = std::strchr(text, '=');
    if (at == nullptr) return 0;
    int button = 0;
    int consumed = 0;
    if (std::sscanf(at + 1, "%d@%d,%d%n", &button, &p->x, &p->y, &consumed) != 3 || at[1 + consumed] != '\0' ||
        button < 1 || button > 5)
        return 0;
    p->button = static_cast<unsigned int>(button);
    return 1;
}

// The pointer to the window's point, and the window still afterwards.
void move_pointer(const press& p) {
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), p.x, p.y, &root_x, &root_y, &child);
    fake_motion(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Sends the event; 0 when the name is no key and no press.
int send_event(const char* name, std::vector<char>& screen, std::chrono::steady_clock::time_point* start) {
    press p{};
    if (parse_press(name, &p)) {
        move_pointer(p);
        look(screen);
        *start = std::chrono::steady_clock::now();
        fake_button(display, p.button, True, CurrentTime);
        fake_button(display, p.button, False, CurrentTime);
        XFlush(display);
        return 1;
    }
    KeySym sym = XStringToKeysym(name);
    unsigned int code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) return 0;
    look(screen);
    *start = std::chrono::steady_clock::now();
    fake_key(display, code, True, CurrentTime);
    fake_key(display, code, False, CurrentTime);
    XFlush(display);
    return 1;
}

// Milliseconds from the key or press to the first change, -1 when none
// came, -2 when the name is neither.
double time_key(const char* name, std::vector<char>& screen) {
    auto start = std::chrono::steady_clock::now();
    if (!send_event(name, screen, &start)) return -2;
    double took = -1;
    while (millis_since(start) < 1000) {
        if (changed_from(screen)) {
            took = millis_since(start);
            break;
        }
    }
    // Let the answer settle before the next key.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return took;
}

// Waits until the window has stood still for half a second (the library
// loaded and drawn), a minute at most.
void wait_until_still(std::vector<char>& screen) {
    auto start = std::chrono::steady_clock::now();
    look(screen);
    auto still_since = std::chrono::steady_clock::now();
    while (millis_since(start) < 60000 && millis_since(still_since) < 500) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (changed_from(screen)) {
            look(screen);
            still_since = std::chrono::steady_clock::now();
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

// Colours of the window's points "X,Y", from one look at it.
int print_pixels(int count, char** points) {
    std::vector<char> screen;
    look(screen);
    for (int k = 0; k < count; ++k) {
        int x = 0;
        int y = 0;
        if (std::sscanf(points[k], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= image->width || y >= image->height) {
            std::fprintf(stderr, "key_latency: no point %s in the window\n", points[k]);
            return 2;
        }
        const unsigned long pixel = XGetPixel(image, x, y);
        std::printf("%lu %lu %lu\n", (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "pixels") == 0) {
        if (!open_window(argv[1])) return 1;
        return print_pixels(argc - 3, argv + 3);
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: key_latency WINDOW ROUNDS KEY|NAME=BUTTON@X,Y...\n");
        return 2;
    }
    if (!open_window(argv[1])) {
        std::fprintf(stderr, "key_latency: no window %s, or no XTEST or MIT-SHM\n", argv[1]);
        return 1;
    }
    int rounds = std::atoi(argv[2]);
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, int> unchanged;
    std::vector<char> screen;
    wait_until_still(screen);
    for (int r = 0; r < rounds; ++r) {
        for (int k = 3; k < argc; ++k) {
            double t = time_key(argv[k], screen);
            if (t == -2) {
                std::fprintf(stderr, "key_latency: no key or mouse press %s\n", argv[k]);
                return 2;
            }
            if (t < 0) ++unchanged[argv[k]];
            else times[argv[k]].push_back(t);
        }
    }
    std::vector<double> keys;
    std::vector<double> presses;
    for (int k = 3; k < argc; ++k) {
        const std::vector<double>& v = times[argv[k]];
        if (v.empty() && unchanged[argv[k]] == 0) continue;   // listed twice
        double slowest = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        const char* at = std::strchr(argv[k], '=');
        const std::string label =
            at != nullptr ? "mouse " + std::string(argv[k], static_cast<std::size_t>(at - argv[k])) : "key " + std::string(argv[k]);
        std::printf("%-17s answered %3zu times: median %6.2f ms, slowest %6.2f ms; no change %d times\n", label.c_str(),
                    v.size(), median(v), slowest, unchanged[argv[k]]);
        std::vector<double>& all = at != nullptr ? presses : keys;
        all.insert(all.end(), v.begin(), v.end());
        times[argv[k]].clear();
        unchanged[argv[k]] = 0;
    }
    if (!keys.empty())
        std::printf("all keys: %zu answered, median %.2f ms, slowest %.2f ms\n", keys.size(), median(keys),
                    *std::max_element(keys.begin(), keys.end()));
    if (!presses.empty())
        std::printf("all mouse presses: %zu answered, median %.2f ms, slowest %.2f ms\n", presses.size(),
                    median(presses), *std::max_element(presses.begin(), presses.end()));
    return keys.empty() && presses.empty() ? 1 : 0;
}
