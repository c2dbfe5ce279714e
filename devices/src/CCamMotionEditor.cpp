#include <devices/CCamMotionEditor.h>

CCamMotionEditor::~CCamMotionEditor() = default;
