// The document's colour table: 90 colour words (0x00BBGGRR) indexed 0 to 89,
// from which the bars and dialogs take their colours by index. System colours
// are read when the table is filled.
#pragma once

#include <array>

#include "afx/gdi.h"

class CKuvColourTable {
public:
    static constexpr int kCount = 90;

    void Fill();
    COLORREF operator[](int index) const { return m_colours.at(static_cast<std::size_t>(index)); }
    // A colour block handed to a control: the address of its first word.
    const COLORREF* Block(int index) const {
        return &m_colours.at(static_cast<std::size_t>(index));
    }

private:
    std::array<COLORREF, kCount> m_colours{};
};
