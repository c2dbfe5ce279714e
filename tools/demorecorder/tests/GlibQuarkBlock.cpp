// GLib's quark table begins with a block made as GLib loads; GStreamer's start-up outgrows it, and
// GLib leaves that block behind unfreed so its lookups stay free of locks. Before any test runs,
// the block is found through GLib's own pointer to it and told to the leak checker as kept on
// purpose, so no other allocation is hidden: a suppression could match only a frame, GLib's are
// nameless here, and the loader's lies under every library's constructor, ours too.
#if defined(__SANITIZE_ADDRESS__)

#include <glib.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The address sanitizer's own (its headers do not come with the compiler).
extern "C" {
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);
void __lsan_ignore_object(const void* p);
}

namespace {

constexpr size_t kFirstBlockBytes = 2048 * sizeof(gchar*); // GLib's QUARK_BLOCK_SIZE names

// Looks in GLib's writable data for the pointer to a heap block of the first block's size that
// holds `quark`'s name at its place.
int keepQuarkBlock(dl_phdr_info* info, size_t, void* data) {
    if (std::string_view(info->dlpi_name).find("/libglib-2.0.so") == std::string_view::npos)
        return 0;
    const GQuark quark = *static_cast<const GQuark*>(data);
    const gchar* const name = g_quark_to_string(quark);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0)
            continue;
        const uintptr_t begin = (info->dlpi_addr + segment.p_vaddr + 7) & ~uintptr_t(7);
        const uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
        for (uintptr_t at = begin; at + sizeof(void*) <= end; at += sizeof(void*)) {
            const auto* const block = *reinterpret_cast<const gchar* const* const*>(at);
            if (__sanitizer_get_ownership(block) && __sanitizer_get_allocated_size(block) == kFirstBlockBytes &&
                block[quark] == name) {
                __lsan_ignore_object(block);
                return 1;
            }
        }
    }
    return 1;
}

__attribute__((constructor)) void keepFirstQuarkBlock() {
    GQuark quark = g_quark_from_static_string("dud-first-quark-block");
    dl_iterate_phdr(keepQuarkBlock, &quark);
}

} // namespace

#endif
