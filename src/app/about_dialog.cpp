/*
 * Builds a small fixed-size box in one pass through the constructor. The picture is painted into a
 * pixmap at run time and framed on the left; description, terms, link and button stack up on the
 * right. The two long texts are stored untranslated and looked up with tr when the box is made.
 * The home page passed in is kept, since the link opens it later, on a click.
 */
#include "app/about_dialog.h"

#include "app/icon_factory.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 459;
constexpr int kHeight = 224;

// QT_TRANSLATE_NOOP just marks the text for the translation tools under the context TFAbout. The
// lookup is tr(kDescription) in the constructor, so the context has to stay equal to the class
// name.
const char* const kDescription = QT_TRANSLATE_NOOP("TFAbout",
    "Pelmora 1.1\n"
    "RAW image file convert\n\n"
    "Pelmora는 카메라 RAW 파일을 찍는 사진가를 위한 프로그램입니다. 폴더의 사진을 썸네일로 "
    "살펴보고, 선택한 파일을 한 번에 JPG 또는 TIFF 파일로 변환하며, 카메라의 EXIF 정보와 "
    "사용자 정보를 함께 저장합니다.\n\n"
    "사용 조건\n"
    "이 프로그램은 개인과 기업 모두 무료로 사용할 수 있습니다. 프로그램을 수정하거나 "
    "판매할 수 없으며, 사용으로 인해 생긴 손해에 대해 제작자는 책임을 지지 않습니다.");

const char* const kTerms
    = QT_TRANSLATE_NOOP("TFAbout", "무료 프로그램입니다. 수정 및 판매를 금합니다.");

// The 150 x 200 picture: the aperture mark over a dusk gradient.
QPixmap aboutPicture()
{
    QPixmap picture(150, 200);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(0x1B, 0x2A, 0x3D));
    sky.setColorAt(1, QColor(0x0D, 0x10, 0x16));
    p.fillRect(picture.rect(), sky);
    p.drawPixmap(35, 40, IconFactory::logo(QSize(80, 80)));
    p.setPen(QColor(0xEE, 0xEE, 0xEE));
    QFont font = p.font();
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 130, 150, 28), Qt::AlignCenter, QStringLiteral("Pelmora"));
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(0x9A, 0xB4, 0xCC));
    p.drawText(QRect(0, 158, 150, 18), Qt::AlignCenter, QStringLiteral("RAW image convert"));
    return picture;
}

} // namespace

TFAbout::TFAbout(const QUrl& homePage, QWidget* parent)
    : QDialog(parent)
    , m_homePage(homePage)
{
    setObjectName(QStringLiteral("TFAbout"));
    // With CustomizeWindowHint the title bar carries just what is listed, so no close button is
    // asked for; OK and Escape end the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* frame = new QLabel(this);
    frame->setObjectName(QStringLiteral("Image1"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setPixmap(aboutPicture());
    // Two pixels more on each side than the 150 x 200 picture, for the sunken border. With the
    // 10-pixel margins, 204 + 20 gives the 224 of kHeight.
    frame->setFixedSize(154, 204);

    auto* text = new QPlainTextEdit(tr(kDescription), this);
    text->setObjectName(QStringLiteral("Memo1"));
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* terms = new QLabel(tr(kTerms), this);
    terms->setObjectName(QStringLiteral("TermsLabel"));
    terms->setWordWrap(true);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("LinkLabel"));
    // Both values go in through one arg call, so a percent escape in the address, such as %2F, is
    // not mistaken for the second placeholder. They are escaped because the label reads rich text.
    link->setText(QStringLiteral("<a style=\"color:#6cb2ef\" href=\"%1\">%2</a>")
                      .arg(homePage.toString().toHtmlEscaped(), homePage.host().toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, [this] { QDesktopServices::openUrl(m_homePage); });
    auto* ok = new QPushButton(tr("확인"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(link);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    auto* right = new QVBoxLayout;
    right->addWidget(text, 1);
    right->addWidget(terms);
    right->addLayout(bottom);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(frame, 0, Qt::AlignTop);
    layout->addLayout(right, 1);
    // A language whose terms need a second line takes it from the description, which scrolls.
    setFixedSize(kWidth, kHeight);
}
