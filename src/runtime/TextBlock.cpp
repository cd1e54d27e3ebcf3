/*
 * Carves texts from one shared QString block: Take ends each text with a terminator, gives it a
 * reference to the block and moves Next past it.
 */
#include "TextBlock.h"

TextBlock::TextBlock(qsizetype characters)
{
    if (characters <= 0)
        return;
    block_ = QStringPrivate(QTypedArrayData<char16_t>::allocate(characters));
    next_ = block_.data();
    end_ = next_ + block_.allocatedCapacity();
}

QString TextBlock::Take(qsizetype length)
{
    if (length <= 0)
        return QString(qsizetype(0), Qt::Uninitialized);
    Q_ASSERT(length <= Room());
    next_[length] = u'\0';
    block_.d_ptr()->ref();
    QString text(QStringPrivate(block_.d_ptr(), next_, length));
    next_ += length + 1;
    return text;
}
