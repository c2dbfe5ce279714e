/*
 * Races of our own beside GLib's main loop, one picked by the argument: "write", a thread of ours
 * and a callback the loop dispatches both write `planted` with nothing ordering the two; "free",
 * a thread of ours reads a block that such a callback frees, as a client freed while a thread
 * still uses it. Built with ThreadSanitizer by tsan-supp-test.sh, which expects each reported
 * while the options and suppressions in use are the project's.
 */
#include <glib.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Not static, so the compiler keeps every write to it. */
int planted;
int* block;

static GMainLoop* loop;

static gboolean write_on_idle(gpointer data) {
    (void)data;
    planted = 2;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static gboolean free_on_idle(gpointer data) {
    (void)data;
    free(block);
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static void* writer(void* data) {
    (void)data;
    planted = 1;
    return NULL;
}

static void* reader(void* data) {
    (void)data;
    planted = block[0];
    return NULL;
}

int main(int argc, char** argv) {
    const int freeing = argc > 1 && strcmp(argv[1], "free") == 0;
    block = calloc(16, sizeof *block);
    if (!block)
        return 2;
    loop = g_main_loop_new(NULL, FALSE);
    pthread_t thread;
    if (pthread_create(&thread, NULL, freeing ? reader : writer, NULL) != 0)
        return 2;
    g_idle_add(freeing ? free_on_idle : write_on_idle, NULL);
    g_main_loop_run(loop);
    pthread_join(thread, NULL);
    g_main_loop_unref(loop);
    return 0;
}
