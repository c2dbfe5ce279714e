#pragma once
// The node record of Map.xml: one per map, place or camera, held by the e-map dialogs and by
// every icon window. A record whose type is below 0 stands for "no record".

#include <cstdint>
#include <string>

class QTreeWidgetItem;

struct stDef_Position {
    int32_t nIndex = -1;                         // number in the key's last three characters ("Map": 0)
    std::string sName;                           // "Name"; for cameras the name in system.xml
    QTreeWidgetItem* hItem = nullptr;            // the node's item in its dialog's tree (not owned)
    QTreeWidgetItem* hParentItem = nullptr;      // the parent's item, null for a root (not owned)
    int32_t nType = -1;                          // "Type": 0 root map, 1 place, 2 sub-place, 3 camera
    int32_t nLayer = -1;                         // "Layer"
    int32_t nPlaceCount = 0;                     // "PlaceCount"
    int32_t nCamCount = 0;                       // "CamCount"
    int32_t nX = 0;                              // "PositionX", pixels of the 640 x 640 map
    int32_t nY = 0;                              // "PositionY"
    int32_t nRotate = 0;                         // "RotateAngle", whole degrees
    std::string sMapPath;                        // "MapPath": the place's picture file
    std::string sPath;                           // "/root/Map/..." (the key in every node table)
    int32_t nNVR = -1;                           // "NVR"
    int32_t nCam = -1;                           // "Cam"
    int32_t nLowBitrate = 1;                     // "LowBitrate": 1 sub stream, 0 main stream
    std::string sRemark;                         // "Remark"
};
