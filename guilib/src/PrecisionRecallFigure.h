#pragma once

#include "Plot.h"

namespace zelmar {

class PrecisionRecallCurve;

// The precision-recall curve of a run: precision over recall, both from 0
// to 1, the recall at 100% precision and the area under the curve in the
// title.
class PrecisionRecallFigure : public Plot {
    Q_OBJECT
public:
    explicit PrecisionRecallFigure(QWidget* parent = nullptr);
    ~PrecisionRecallFigure() override;

    void setCurve(const PrecisionRecallCurve& curve);
    // The title a curve gets.
    static QString titleText(const PrecisionRecallCurve& curve);

private:
    PlotCurve* _curve;
};

} // namespace zelmar
