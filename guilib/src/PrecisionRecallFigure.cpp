/*
 * Plots one precision-recall result on a Plot whose two axes are fixed to 0..1. The constructor
 * adds a single curve and then passes an empty result through setCurve, so the first data and
 * title are set on the same path as later ones.
 */
#include "PrecisionRecallFigure.h"

#include <zelmar/core/PrecisionRecall.h>

namespace zelmar {

PrecisionRecallFigure::PrecisionRecallFigure(QWidget* parent) : Plot(parent)
{
    setObjectName(QStringLiteral("precisionRecallPlot"));
    setXLabel(tr("Recall"));
    setYLabel(tr("Precision"));
    setFixedXAxis(0.0f, 1.0f);
    setFixedYAxis(0.0f, 1.0f);
    // setCurve() writes through _curve, so the curve has to exist before that call.
    _curve = addCurve(tr("Loop closures"));
    setCurve(PrecisionRecallCurve());
}

PrecisionRecallFigure::~PrecisionRecallFigure() = default;

QString PrecisionRecallFigure::titleText(const PrecisionRecallCurve& curve)
{
    return tr("Precision-recall: recall at 100% precision %1, area %2")
        .arg(curve.recallAtFullPrecision(), 0, 'f', 3)
        .arg(curve.area(), 0, 'f', 3);
}

void PrecisionRecallFigure::setCurve(const PrecisionRecallCurve& curve)
{
    QVector<float> recall;
    QVector<float> precision;
    for (const PrecisionRecallPoint& p : curve.points()) {
        recall.push_back(static_cast<float>(p.recall));
        precision.push_back(static_cast<float>(p.precision));
    }
    _curve->setData(recall, precision);
    setTitle(titleText(curve));
}

} // namespace zelmar
