// CDataComboBox: a drop-down list whose items carry a 32-bit value, and which can be
// refilled without flicker: in deferred mode the items are collected, and at its end the
// list is rebuilt only when they differ from what it shows.
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QString>

#include <vector>

class CDataComboBox : public QComboBox
{
public:
    explicit CDataComboBox(QWidget* pParent = nullptr);

    // Adds an item with its value and returns its index (negative on failure); in deferred
    // mode only collects it and returns 0.
    int AddItem(int nData, const QString& text);
    int AddItemRes(int nData, unsigned nTextId);
    // Makes the drop-down tall enough for every item: item height x (items + 2) pixels,
    // at most nMax pixels when nMax > 0.
    void FitDropHeight(int nMax = 0);
    int GetDropHeight() const { return m_nDropHeight; }
    // Selects the first item with the value and returns its index. Without one: with
    // bFallback selects item 0 and returns its value (-1 for an empty list), else clears
    // the selection and returns -1. Sends no change notification.
    int SelectByData(int nData, bool bFallback);
    // The value of the selected item; -1 when none is selected.
    int GetSelData() const;
    // true: starts collecting (returns false). false: ends it; returns false, the list
    // untouched, when the collected items equal the list's (texts and values, in order);
    // otherwise refills the list, selects the previously selected value again (with
    // fallback) and returns true.
    bool SetDeferred(bool bDeferred);
    bool IsDeferred() const { return m_bDeferred; }

private:
    bool m_bDeferred = false;
    std::vector<int> m_aData;
    std::vector<QString> m_aText;
    int m_nDropHeight = 0;
};
