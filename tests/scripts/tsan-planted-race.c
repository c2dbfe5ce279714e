/*
 * A plain race between a thread of our own and a callback GLib's main loop dispatches: both write
 * `planted` with nothing ordering the two writes. Built with ThreadSanitizer by
 * tsan-supp-test.sh, which expects it reported while the suppressions in use are the project's.
 */
#include <glib.h>
#include <pthread.h>

/* Not static, so the compiler keeps every write to it. */
int planted;

static GMainLoop* loop;

static gboolean on_idle(gpointer data) {
    (void)data;
    planted = 2;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static void* writer(void* data) {
    (void)data;
    planted = 1;
    return NULL;
}

int main(void) {
    loop = g_main_loop_new(NULL, FALSE);
    pthread_t thread;
    if (pthread_create(&thread, NULL, writer, NULL) != 0)
        return 2;
    g_idle_add(on_idle, NULL);
    g_main_loop_run(loop);
    pthread_join(thread, NULL);
    g_main_loop_unref(loop);
    return 0;
}
