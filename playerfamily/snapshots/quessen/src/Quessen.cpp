/*
 * Saves the current pictures of play slots or of one live camera as files and reports the outcome
 * in one message. Each call opens a shared picture record, takes a private copy of its picture and
 * writes that copy, so the file does not depend on later changes to the record. Paths and the
 * first error gather in a SnapshotResult, which the two exported calls then show. The saving
 * functions can be used without the message.
 */
#include <quessen/Quessen.h>

#include <common/SnapshotFile.h>
#include <consoleshared/Prompts.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>

#include <algorithm>
#include <string>

namespace dud::quessen {
namespace {

const QString kStore = QStringLiteral("Quessen");

QString text(MyLib::CEnvObj* env, const char* key, const char* defaultText) {
    // Preset to the default, which is what remains when there is no environment.
    std::string out = defaultText;
    if (env)
        env->m_F_n_LoadString(key, out, defaultText);
    return QString::fromStdString(out);
}

dud::common::SnapshotTexts textsOf(MyLib::CEnvObj* env) {
    // The returned function keeps the bare pointer, so it must not outlive the environment; here
    // it is used up within the call it is passed to.
    return [env](const char* key, const char* defaultText) { return text(env, key, defaultText); };
}

// Saves a copy of one whole picture under `namePart`.
void saveCopy(MyLib::CEnvObj* env, const dud::common::PictureCopy& picture, const QString& namePart,
              const TIME_ZONE_INFORMATION* zone, const QString& folder, SnapshotResult& result) {
    dud::common::SnapshotError error = dud::common::SnapshotError::None;
    const QString path = dud::common::saveSnapshot(folder, namePart, picture, zone, error);
    // An empty path means failure. Only the first reason is kept: if slots 2 and 5 both fail, the
    // message explains slot 2, and files saved from other slots stay listed.
    if (!path.isEmpty())
        result.files << path;
    else if (result.error.isEmpty())
        result.error = dud::common::snapshotErrorText(error, folder, textsOf(env));
}

// The copy of a record's picture (none when the record cannot be opened) and how the read went.
dud::common::PictureRead copyOf(MyLib::VIDEO_D_S* record, dud::common::PictureCopy& picture) {
    return record ? dud::common::copyPicture(dud::sarnoth::livePicture(*record), picture)
                  : dud::common::PictureRead::NoPicture;
}

void showResult(MyLib::CEnvObj* env, const SnapshotResult& result) {
    dud::consoleshared::Prompts::show(QApplication::activeWindow(), text(env, "Snapshot", "Snapshot"),
                                      dud::common::snapshotReport(result.files, result.error, textsOf(env)));
}

} // namespace

QString snapshotFolder() {
    return dud::common::snapshotFolder(kStore, QString());
}

bool setSnapshotFolder(const QString& folder) {
    return dud::common::setSnapshotFolder(kStore, folder);
}

SnapshotResult saveOne(MyLib::CEnvObj* env, int value, const TIME_ZONE_INFORMATION* zone) {
    SnapshotResult result;
    const QString folder = snapshotFolder();
    const bool slot = value >= kPlaySlotBase;
    // For example, 10003 gives index 3 and the name Slot04, while 3 alone gives Camera04.
    const int index = slot ? value - kPlaySlotBase : value;
    MyLib::VIDEO_D_S* record = nullptr;
    if (env)
        record = slot ? env->m_F_p_GetPBVideoDec(index, false) : env->m_F_p_GetLiveVideoDec(index, false);
    const QString name = QString::asprintf(slot ? "Slot%02d" : "Camera%02d", index + 1);
    dud::common::PictureCopy picture;
    // The outcome is not needed here: saveCopy is called either way, and the reason for a failure
    // comes from the save.
    copyOf(record, picture);
    saveCopy(env, picture, name, zone, folder, result);
    return result;
}

SnapshotResult saveAll(MyLib::CEnvObj* env, const TIME_ZONE_INFORMATION* zone) {
    SnapshotResult result;
    const QString folder = snapshotFolder();
    const MyLib::SYS_INFO_S* system = env ? env->m_F_p_GetShmSystem() : nullptr;
    // The count comes from a shared record, so it is limited to the slots that exist before it is
    // used as an index. Without an environment or record it is 0, which also keeps the loop from
    // using a null env.
    const int count = system ? std::clamp(system->PlayCount, 0, int(MyLib::CEnvObj::kPlaySlots)) : 0;
    for (int slot = 0; slot < count; ++slot) {
        // Slots without a picture are passed over; they are only an error when none has one. A
        // picture rewritten during every try is one that was not saved.
        dud::common::PictureCopy picture;
        if (copyOf(env->m_F_p_GetPBVideoDec(slot, false), picture) == dud::common::PictureRead::NoPicture)
            continue;
        saveCopy(env, picture, QString::asprintf("Slot%02d", slot + 1), zone, folder, result);
    }
    // An error noted in the loop is more exact and is kept. This one is for the case where no slot
    // had a picture or none was in use.
    if (result.files.isEmpty() && result.error.isEmpty())
        result.error = dud::common::snapshotErrorText(dud::common::SnapshotError::NoPicture, folder, textsOf(env));
    return result;
}

} // namespace dud::quessen

void gLib_S_SnapshotOne(MyLib::CEnvObj* env, int value, const TIME_ZONE_INFORMATION* zone) {
    dud::quessen::showResult(env, dud::quessen::saveOne(env, value, zone));
}

void gLib_S_SnapshotAll(MyLib::CEnvObj* env, int /*reserved*/, const TIME_ZONE_INFORMATION* zone) {
    dud::quessen::showResult(env, dud::quessen::saveAll(env, zone));
}
