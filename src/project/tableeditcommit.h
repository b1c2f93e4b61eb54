// CTableEditCommit: implemented by the table views of a project document. Before the
// document transfers or saves, every such view ends a cell edit that is still running,
// so that the value being typed counts.
// GUI thread (implemented by table views).
#pragma once

class CTableEditCommit
{
public:
    virtual ~CTableEditCommit() = default;
    virtual void CommitEdit() = 0;
};
