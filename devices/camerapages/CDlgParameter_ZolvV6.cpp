/*
 * Makes both bitrate edits follow the selected rate control as well as the profile, by overriding
 * the hooks that the ZolvV5 page calls while opening, on a profile change and on OK. The texts
 * come from bitrateText, given a profile row and the current selection of a rate-control list, so
 * those lists must be filled before the hooks run.
 */
#include "CDlgParameter_ZolvV6.h"

#include "setup/SetupWidgets.h"

#include <devices/CCamObj_ZolvV6.h>

#include <QComboBox>
#include <QLineEdit>

using namespace dud::devices;

namespace {
constexpr int32_t kCbr = 1;
constexpr int32_t kEvbr = 2;
} // namespace

CDlgParameter_ZolvV6::CDlgParameter_ZolvV6(CCamObj_ZolvV6* camera)
    : CDlgParameter_ZolvV5(camera, "CDlgParameter_ZolvV6") {}

CDlgParameter_ZolvV6::~CDlgParameter_ZolvV6() = default;

QString CDlgParameter_ZolvV6::bitrateText(int32_t index, int32_t rateControl) const {
    if (rateControl == kCbr)
        return QString::fromStdString(profileText(index, "Bitrate"));
    if (rateControl == kEvbr)
        return QString::fromStdString(profileText(index, "MaxTargetBitrate"));
    return {};
}

void CDlgParameter_ZolvV6::initBitrates(int32_t chosen) {
    m_ctl.bitrate->setText(bitrateText(chosen, comboSelectedData(m_ctl.rateControl)));
    m_ctl.lowBitrate->setText(bitrateText(m_nLowProfile, comboSelectedData(m_ctl.lowRateControl)));
}

// Sets both edits, whereas the base version touches the main one alone.
void CDlgParameter_ZolvV6::profileBitrates(int32_t selected) {
    m_ctl.bitrate->setText(bitrateText(selected, comboSelectedData(m_ctl.rateControl)));
    m_ctl.lowBitrate->setText(bitrateText(m_nLowProfile, comboSelectedData(m_ctl.lowRateControl)));
}

bool CDlgParameter_ZolvV6::checksBitrate(int32_t rateControl) const {
    // Under VBR (or with no rate control) the edit is emptied by the page, not typed by the
    // operator; reading it as 0 would refuse every profile with a positive minimum.
    return rateControl == kCbr || rateControl == kEvbr;
}

void CDlgParameter_ZolvV6::OnCbnSelchangeRateControl() {
    // The base rule runs first and the text is set last, so the profile's value for the new rate
    // control replaces whatever was typed.
    CDlgParameter_ZolvV5::OnCbnSelchangeRateControl();
    m_ctl.bitrate->setText(bitrateText(m_ctl.profile->currentIndex(), comboSelectedData(m_ctl.rateControl)));
}

void CDlgParameter_ZolvV6::OnCbnSelchangeLowRateControl() {
    // The base page calls this after every profile change, even with the list disabled; the second
    // bitrate then keeps its text.
    if (!m_ctl.lowRateControl->isEnabled())
        return;
    CDlgParameter_ZolvV5::OnCbnSelchangeLowRateControl();
    m_ctl.lowBitrate->setText(bitrateText(m_nLowProfile, comboSelectedData(m_ctl.lowRateControl)));
}
