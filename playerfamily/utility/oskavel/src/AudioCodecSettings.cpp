/*
 * Keeps two audio recording choices, the G.711 law and the G.726 packing, as words in one settings
 * store. Each getter and setter opens the store anew, so nothing is cached here between calls.
 */
#include <oskavel/AudioCodecSettings.h>

#include <platform/SettingsStore.h>

namespace dud::oskavel {
namespace {

using dud::murrowell::G711Law;
using dud::murrowell::G726Packing;

const QString kStore = QStringLiteral("PlayerCodecs");
const QString kGroup = QStringLiteral("Audio");
const QString kLawKey = QStringLiteral("G711Law");
const QString kPackingKey = QStringLiteral("G726Packing");

QString read(const QString& key) {
    // Trimming and lower-casing let a hand-edited " ALaw " still match "alaw".
    const dud::platform::SettingsStore store(kStore);
    return store.value(kGroup, key).toString().trimmed().toLower();
}

bool write(const QString& key, const QString& value) {
    dud::platform::SettingsStore store(kStore);
    return store.setValue(kGroup, key, value);
}

} // namespace

G711Law recordingG711Law() {
    // Anything but "alaw", a missing or misspelt value included, means u-law.
    return read(kLawKey) == QLatin1String("alaw") ? G711Law::ALaw : G711Law::ULaw;
}

bool setRecordingG711Law(G711Law law) {
    return write(kLawKey, law == G711Law::ALaw ? QStringLiteral("alaw") : QStringLiteral("ulaw"));
}

G726Packing recordingG726Packing() {
    // The fallback is Rtp in the same way.
    return read(kPackingKey) == QLatin1String("bigendian") ? G726Packing::BigEndian : G726Packing::Rtp;
}

bool setRecordingG726Packing(G726Packing packing) {
    return write(kPackingKey,
                 packing == G726Packing::BigEndian ? QStringLiteral("bigendian") : QStringLiteral("rtp"));
}

} // namespace dud::oskavel
