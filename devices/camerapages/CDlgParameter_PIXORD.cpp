/*
 * Fills and stores a two-stream page whose bitrate ranges are fixed per stream, on top of the
 * controls and frame-rate rules inherited from the ZolvV5 page. onInitDialog sets the order:
 * documents, profiles, lists, ranges, stored values, then the handlers that apply the dependent
 * rules. Derived pages change single steps through the virtual fill methods and the starting
 * low-stream profile, while the order stays the same. onApply checks both bitrates against the
 * ranges read at the start and only then writes.
 */
#include "CDlgParameter_PIXORD.h"

#include "setup/SetupWidgets.h"
#include "SupportLists.h"

#include <devices/CCamObj_PIXORD.h>
#include <devices/CWndNvrEmbedded.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace dud::devices;

CDlgParameter_PIXORD::CDlgParameter_PIXORD(CCamObj_PIXORD* camera)
    : CDlgParameter_PIXORD(camera, "CDlgParameter_PIXORD") {}

// Lets a derived page pass its own camera type and class name through to the base page.
CDlgParameter_PIXORD::CDlgParameter_PIXORD(CCamObj_Base* camera, const char* className)
    : CDlgParameter_ZolvV5(camera, className) {}

CDlgParameter_PIXORD::~CDlgParameter_PIXORD() = default;

int32_t CDlgParameter_PIXORD::initialLowProfile() const {
    return -1;
}

void CDlgParameter_PIXORD::onInitDialog() {
    if (!openDocuments())
        return;
    // Without a match the page opens on no profile, and the FPS list offers the defaults.
    const int32_t selected = fillResolutionProfiles(m_ctl.profile, true);
    const int32_t narrow = firstNarrowProfile();
    // A profile narrow enough for the second stream wins over the page's starting value. It has to
    // be settled before the low FPS list is filled, since that list takes its range from this
    // profile.
    m_nLowProfile = narrow >= 0 ? narrow : initialLowProfile();
    m_ctl.profile->setCurrentIndex(selected);

    fillProtocolList(m_ctl.protocol, supportText("/root/Support", "Protocol"), storedInt("Protocol", 1));

    m_fpsRange = fillRangeList(m_ctl.fps, fpsRange(selected), "FPS");
    m_lowFpsRange = fillRangeList(m_ctl.lowFps, fpsRange(m_nLowProfile), "low FPS");
    selectStoredFps();

    fillRateControlLists(m_ctl.rateControl, m_ctl.lowRateControl, supportText("/root/Support", "RateControl"),
                         storedInt("RateControl", 0), storedInt("LowRateControl", 0));

    fillQualities();

    // Both ranges have to be read before the stored bitrates are shown, because these are clamped
    // into them.
    m_bitrate = supportMinMax("/root/Support/Bitrate_M");
    m_lowBitrate = supportMinMax("/root/Support/Bitrate_S");
    showStoredBitrates();

    fillGains();
    showAudioBoxes(m_ctl);

    OnCbnSelchangeProfile();
    OnBnClickedEnableAudio();

    // Neither range depends on the profile: the labels are set once.
    m_ctl.setTexts(m_pNvrEmbedded);
    ParameterControls::setBitrateText(m_ctl.bitrateLabel, m_pNvrEmbedded, m_bitrate);
    ParameterControls::setBitrateText(m_ctl.lowBitrateLabel, m_pNvrEmbedded, m_lowBitrate);
}

void CDlgParameter_PIXORD::fillQualities() {
    fillNamedList(m_ctl.quality, support(), "Quality");
    // Both streams offer the same named levels; only the stored keys that select them differ.
    fillNamedList(m_ctl.lowQuality, support(), "Quality");
    selectDataOrFirst(m_ctl.quality, storedInt("Compression", 0));
    selectDataOrFirst(m_ctl.lowQuality, storedInt("LowCompression", 0));
}

// One key serves both as the name given to the list filling and as the stored value's key, so each
// tuple has to keep list, path and key of the same gain together.
void CDlgParameter_PIXORD::fillGains() {
    for (auto [list, path, key] : {std::tuple{m_ctl.outputGain, "/root/Support/OutputGain", "OutputGain"},
                                   std::tuple{m_ctl.inputGain, "/root/Support/InputGain", "InputGain"}}) {
        const ValueRange range = fillRangeList(list, supportMinMax(path), key);
        selectClamped(list, storedInt(key, 0), range);
    }
}

void CDlgParameter_PIXORD::showStoredBitrates() {
    m_ctl.bitrate->setText(QString::number(clampInto(storedInt("Bitrate", 0), m_bitrate)));
    m_ctl.lowBitrate->setText(QString::number(clampInto(storedInt("LowBitrate", 0), m_lowBitrate)));
}

// The profile index is ignored because neither the entries of these lists nor the bitrate ranges
// depend on the profile. Only the selections and edits are put back; the lists are not rebuilt.
void CDlgParameter_PIXORD::restoreStreamValues(int32_t) {
    selectDataOrFirst(m_ctl.rateControl, storedInt("RateControl", 0));
    selectDataOrFirst(m_ctl.lowRateControl, storedInt("LowRateControl", 0));
    selectDataOrFirst(m_ctl.quality, storedInt("Compression", 0));
    selectDataOrFirst(m_ctl.lowQuality, storedInt("LowCompression", 0));
    showStoredBitrates();
}

bool CDlgParameter_PIXORD::onApply() {
    if (!documentsReady())
        return false;
    // Both edits are checked before anything is written, so a refused OK leaves the entry whole.
    int32_t bitrate = 0;
    int32_t lowBitrate = 0;
    // Each edit is held against its own stream's range, and the low one is looked at only after
    // the main one has passed.
    if (!checkBitrate(m_ctl.bitrate, m_bitrate, &bitrate) || !checkBitrate(m_ctl.lowBitrate, m_lowBitrate, &lowBitrate))
        return false;
    const int32_t selected = m_ctl.profile->currentIndex();
    // Without a chosen profile the stored one stays rather than an empty one.
    if (selected >= 0) {
        store("ProfileID", selected);
        store("Format", profileText(selected, "Codec"));
        store("Resolution", profileText(selected, "Resolution"));
    }
    storeStreamsByItemData(m_ctl, bitrate, lowBitrate);
    return true;
}
