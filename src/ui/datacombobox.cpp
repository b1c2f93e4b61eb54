// The drop-down list with item values.
#include "ui/datacombobox.h"

#include "appcore/uilibrary.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

#include <algorithm>

// Keeps a list of texts with integer values, whose own methods change the selection with signals
// blocked. Items go straight into the list or, between SetDeferred(true) and SetDeferred(false),
// into two parallel arrays that are compared with the list at the end. If they differ, the list is
// refilled and the earlier selection is looked up by value, as its index may have changed.
CDataComboBox::CDataComboBox(QWidget* pParent) : QComboBox(pParent)
{
    setEditable(false);
}

int CDataComboBox::AddItem(int nData, const QString& text)
{
    if (m_bDeferred) {
        m_aData.push_back(nData);
        m_aText.push_back(text);
        return 0;
    }
    const int nIndex = count();
    {
        // A list shows no selection until one is made (Qt would select the first item).
        const QSignalBlocker quiet(this);
        const int nSelected = currentIndex();
        addItem(text, nData);
        setCurrentIndex(nSelected);
    }
    // Qt inserts nothing once the list has reached its maximum count, which shows here as an
    // unchanged count.
    return count() > nIndex ? nIndex : -1;
}

int CDataComboBox::AddItemRes(int nData, unsigned nTextId)
{
    return AddItem(nData, QString::fromStdString(LoadResString(nTextId)));
}

void CDataComboBox::FitDropHeight(int nMax)
{
    int nItem = view() ? view()->sizeHintForRow(0) : -1;
    // An empty list has no row to measure. The font height stands in and keeps the divisor below
    // from being zero or negative.
    if (nItem <= 0)
        nItem = fontMetrics().height();
    m_nDropHeight = nItem * (count() + 2);
    if (nMax > 0)
        m_nDropHeight = std::min(m_nDropHeight, nMax);
    // The list part holds what the height leaves after the box itself.
    setMaxVisibleItems(std::max(1, m_nDropHeight / nItem - 2));
}

int CDataComboBox::SelectByData(int nData, bool bFallback)
{
    const QSignalBlocker quiet(this);
    const int nIndex = findData(nData);
    if (nIndex >= 0) {
        setCurrentIndex(nIndex);
        return nIndex;
    }
    if (bFallback) {
        if (count() == 0)
            return -1;
        setCurrentIndex(0);
        return itemData(0).toInt();
    }
    setCurrentIndex(-1);
    return -1;
}

int CDataComboBox::GetSelData() const
{
    const int nIndex = currentIndex();
    return nIndex < 0 ? -1 : itemData(nIndex).toInt();
}

bool CDataComboBox::SetDeferred(bool bDeferred)
{
    if (bDeferred) {
        m_bDeferred = true;
        // Starting again while already collecting drops the items gathered so far.
        m_aData.clear();
        m_aText.clear();
        return false;
    }
    m_bDeferred = false;
    bool bSame = static_cast<int>(m_aData.size()) == count();
    for (int i = 0; bSame && i < count(); ++i)
        bSame =
            itemText(i) == m_aText[static_cast<size_t>(i)] && itemData(i).toInt() == m_aData[static_cast<size_t>(i)];
    if (bSame)
        return false;
    // GetSelData answers -1 both for no selection and for a selected item with the value -1, so
    // the index decides.
    const bool bHadSelection = currentIndex() >= 0;
    const int nSelected = GetSelData();
    {
        const QSignalBlocker quiet(this);
        clear();
        for (size_t i = 0; i < m_aData.size(); ++i)
            addItem(m_aText[i], m_aData[i]);
        setCurrentIndex(-1);
    }
    if (bHadSelection)
        SelectByData(nSelected, true);
    return true;
}
