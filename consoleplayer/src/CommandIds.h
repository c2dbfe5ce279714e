/*
 * Gives the player's commands their numbers, grouped by where they are sent from. The same action
 * can have two ids, such as 1008 and 2022 for search, so a handler has to accept both. The status
 * pane's button table repeats the 2000 numbers as literals and must change with them.
 */
#pragma once
// Command ids of the player's menus, tool bars, status pane and panes.

namespace dud::consoleplayer::internal::cmd {

constexpr int kLayoutFirst = 1000;      // 1000-1004: layouts 0-4
constexpr int kFullScreen = 1007;
constexpr int kSearch = 1008;
constexpr int kBackup = 1009;
constexpr int kConvertAvi = 1010;
constexpr int kSnapshot = 1012;
constexpr int kMute = 1013;
constexpr int kLiveAudio = 1014;
constexpr int kPlaybackAudio = 1015;
// The byte is the id less 1015.
constexpr int kShowDate = 1016;         // 1016-1019: the slot's bytes 1-4
constexpr int kShowText = 1019;
constexpr int kPane = 1021;
constexpr int kExit = 1022;
constexpr int kBarLayoutFirst = 2000;   // 2000-2004
constexpr int kBarFullScreen = 2007;
constexpr int kPre = 2008;
constexpr int kBack = 2009;
constexpr int kStop = 2010;
constexpr int kPause = 2011;
constexpr int kPlay = 2012;
constexpr int kNext = 2013;
// The range must stay unbroken and in speed order: 2014 is the slowest, 2016 normal speed.
constexpr int kSpeedFirst = 2014;       // 2014-2021: x1/4 .. x32
constexpr int kSpeedX1 = 2016;
constexpr int kSpeedLast = 2021;
constexpr int kBarSearch = 2022;
constexpr int kBarBackup = 2023;
constexpr int kBarConvertAvi = 2024;
constexpr int kBarAudio = 2025;
constexpr int kBarSnapshot = 2026;
constexpr int kBarInfo = 2027;
constexpr int kBarZoom = 2028;
constexpr int kStyleFirst = 210;
constexpr int kStyleLast = 218;
constexpr int kStyleDefault = 217;
constexpr int kAbout = 57664;

} // namespace dud::consoleplayer::internal::cmd
