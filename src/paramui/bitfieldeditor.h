// The bit-field editor that the data table opens from a bit-field cell's button. The
// dialog registers itself here; until one is registered the table edits a bit field as
// typed digits in its value cell.
// GUI thread; the editor is a plain function registered once at start-up.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

// Edits value (n positions; decimal 0/1-digit mode or bit mode) under the caption; true
// on OK with the new value in value.
using BitFieldEditor = bool (*)(QWidget* pParent, const std::string& caption, int nDigits, bool bDecimal,
                                uint32_t& value);

void SetBitFieldEditor(BitFieldEditor editor);
BitFieldEditor GetBitFieldEditor();
