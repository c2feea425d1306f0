// corvane-qt: the graphical Corvane wallet. The node and wallet of corvaned, run on a core thread of their own,
// with a Qt face.
#include <QApplication>

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(corvane);
    Q_INIT_RESOURCE(translations);
    QApplication app(argc, argv);
    return 0;
}
