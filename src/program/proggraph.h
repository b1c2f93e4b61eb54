// CProgGraph: the preview of one setpoint program: its points (the start point and one
// per segment) and the trend recorder the graph view draws, filled with samples of the
// program's curve. The filler (the program table or the project printer) sizes the points
// by the set's segment count (SetCapacity), writes them and m_nPoints, then Build()s the
// recorder; Update shows it in a graph view (GUI, proggraphview.cpp).
//
// GUI thread; the recorder is filled without an owner, so it posts nothing while filling.
#pragma once

#include "online/trendrecorder.h"

#include <cstdint>
#include <vector>

class CTrendGrafView;
class QWidget;

class CProgGraph
{
public:
    CProgGraph();
    virtual ~CProgGraph();
    CProgGraph(const CProgGraph&) = delete;
    CProgGraph& operator=(const CProgGraph&) = delete;

    // Room for the start point and nSegments segments (at least the 32 points the program
    // tables have always had); points beyond are kept as they are.
    void SetCapacity(int nSegments);
    int GetCapacity() const { return static_cast<int>(m_nType.size()); }
    // Writes point k (ignored beyond the capacity).
    void SetPoint(int k, int nType, float fTime, float fSetpoint, float fValue2, int nTracks);

    // Axis step for a value range: the first value of the 1-2-5 series (from 0.00001) for
    // which the range needs at most budget / 30 steps; beyond 500000 the series goes on.
    static float NiceStep(float fRange, int nBudget = 200);

    // Axis limits of a value range as the graph widens and rounds it.
    static void AxisRange(float fMin, float fMax, float& fAxisMin, float& fAxisMax);
    // The time scale: minutes per sample K for a total of fTotal minutes (fTotal brought
    // into 1000..4000 by powers of two).
    static double MinutesPerSample(double fTotal, double* pScaledTotal = nullptr);

    // Rebuilds the recorder from the points: ranges, time scale and the samples. False
    // with no points (the view goes blank).
    bool Build();
    // Samples Build wrote into the recorder.
    int GetSampleCount() const { return m_nSamples; }

    // Builds the recorder and shows it in the view: pWnd itself when it is a trend graph
    // view, else the view named "Graf" of its frame (GUI; proggraphview.cpp).
    void Update(QWidget* pWnd);

    int16_t m_nPoints = 0;
    std::vector<int16_t> m_nType;
    std::vector<float> m_fTime;
    std::vector<float> m_fSetpoint;
    std::vector<float> m_fValue2;
    std::vector<int16_t> m_nTracks;
    int m_nVariant = 1;
    CTrendRecorder m_recorder;
    CTrendGrafView* m_pView = nullptr;

private:
    bool IsStep(int nType) const;
    int m_nSamples = 0;
};
