#pragma once

#include "convert/raw_development.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

// The development choices beside the white balance and brightness, shared by the viewer's RAW
// panel and the batch dialog. Every control starts at "as before" (the first item of each list,
// exposure 0, no chosen light), which is an unset choice, so a file or run that never touched
// them develops as it always did.
// Its texts are English, as the rest of the RAW panel's are.
class RawDevelopmentBox : public QGroupBox {
public:
    explicit RawDevelopmentBox(QWidget* parent = nullptr);

    pelmora::RawDevelopment choice() const;
    void setChoice(const pelmora::RawDevelopment& development);

private:
    QComboBox* m_demosaic;
    QComboBox* m_highlights;
    QComboBox* m_noise;
    QComboBox* m_fbdd;
    QDoubleSpinBox* m_exposure;
    QCheckBox* m_light;
    QSpinBox* m_kelvin;
    QDoubleSpinBox* m_tint;
    QComboBox* m_tone;
};
