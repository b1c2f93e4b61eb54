// The registration of the bit-field editor that the data table opens.
#include "paramui/bitfieldeditor.h"

namespace {
BitFieldEditor g_editor = nullptr;
}

void SetBitFieldEditor(BitFieldEditor editor)
{
    g_editor = editor;
}

BitFieldEditor GetBitFieldEditor()
{
    return g_editor;
}
