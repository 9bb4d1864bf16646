/* Times a program's start to its first frame as another X client sees it:
 * starts the command, puts a DAMAGE object on every window made at the top
 * level of the screen, and takes the first damage report, which the X
 * server sends once it has drawn into such a window, as the first frame.
 * The time to it is wall-clock from just before the start; the processor
 * time is what the program's threads have run until then (from /proc, in
 * nanoseconds). Then, with -k, the program gets SIGTERM (as from a desktop's
 * log-out); without it, the program is expected to end by itself. The
 * program's end and its processor time in all (from wait4) follow.
 *
 *   first_frame [-k] [-t SECONDS] -- COMMAND [ARG ...]
 *
 * Prints one line: frame_ms=... frame_cpu_ms=... end_ms=... cpu_ms=...
 * status=...; "none" where no frame came (within SECONDS, default 20) or a
 * figure could not be read. Needs DISPLAY (Xvfb) and a screen without a
 * window manager, so that the program's windows are the screen's children.
 * Built apart from the project: cc -O2 first_frame.c -lxcb. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

extern char **environ;

static xcb_extension_t damage_extension = {"DAMAGE", 0};

enum { damage_query_version = 0, damage_create = 1, damage_notify = 0, report_non_empty = 3 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Sends one request of the DAMAGE extension: `body` without its first four
 * bytes' opcode and length, which xcb fills in. */
static unsigned int damage_request(xcb_connection_t *c, uint8_t opcode, void *request,
                                   size_t size, int has_reply) {
    struct iovec parts[4];
    xcb_protocol_request_t what = {2, &damage_extension, opcode, !has_reply};
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    parts[3].iov_base = 0;
    parts[3].iov_len = -size & 3;
    return xcb_send_request(c, has_reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &what);
}

/* Processor time of every thread of `pid` so far, in ms; < 0 when gone. */
static double cpu_ms(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent *task;
    while ((task = readdir(tasks)) != NULL) {
        if (task->d_name[0] == '.')
            continue;
        char file[320];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
        FILE *f = fopen(file, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += (double)ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(tasks);
    return total;
}

static void print_ms(const char *name, double value) {
    if (value < 0)
        printf("%s=none ", name);
    else
        printf("%s=%.2f ", name, value);
}

int main(int argc, char **argv) {
    int terminate = 0;
    double limit_s = 20;
    int opt;
    while ((opt = getopt(argc, argv, "kt:")) != -1) {
        if (opt == 'k')
            terminate = 1;
        else if (opt == 't')
            limit_s = atof(optarg);
        else
            return 2;
    }
    if (optind >= argc) {
        fprintf(stderr, "usage: first_frame [-k] [-t SECONDS] -- COMMAND [ARG ...]\n");
        return 2;
    }

    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "first_frame: no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &damage_extension);
    if (!damage || !damage->present) {
        fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
        return 1;
    }
    uint32_t version[3] = {0, 1, 1}; /* the request's head (filled by xcb), major, minor */
    free(xcb_wait_for_reply(c, damage_request(c, damage_query_version, version, sizeof version, 1),
                            NULL));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* in force from here */

    const double start = now_ms();
    pid_t pid;
    if (posix_spawnp(&pid, argv[optind], NULL, NULL, argv + optind, environ) != 0) {
        fprintf(stderr, "first_frame: cannot start %s\n", argv[optind]);
        return 1;
    }

    double frame = -1, frame_cpu = -1;
    int status = 0, ended = 0;
    struct rusage usage;
    double end = -1;
    struct pollfd x = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (frame < 0 && now_ms() - start < limit_s * 1e3) {
        xcb_generic_event_t *event;
        while (frame < 0 && (event = xcb_poll_for_event(c)) != NULL) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const xcb_create_notify_event_t *created = (void *)event;
                if (created->parent == root) {
                    uint32_t create[4] = {0, xcb_generate_id(c), created->window,
                                          report_non_empty};
                    damage_request(c, damage_create, create, sizeof create, 0);
                    xcb_flush(c);
                }
            } else if (type == damage->first_event + damage_notify) {
                frame = now_ms() - start;
                frame_cpu = cpu_ms(pid);
            }
            free(event); /* errors (a window gone before its damage) are left aside */
        }
        if (xcb_connection_has_error(c))
            break;
        if (frame < 0 && !ended && wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = 1;
            end = now_ms() - start;
        }
        if (frame < 0)
            poll(&x, 1, 5);
    }
    if (!ended) {
        if (terminate || frame < 0)
            kill(pid, frame < 0 ? SIGKILL : SIGTERM);
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        end = now_ms() - start;
    }
    const double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    print_ms("frame_ms", frame);
    print_ms("frame_cpu_ms", frame_cpu);
    print_ms("end_ms", end);
    print_ms("cpu_ms", cpu);
    printf("status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    xcb_disconnect(c);
    return 0;
}
