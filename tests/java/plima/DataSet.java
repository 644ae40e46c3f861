package plima;

/** The document's root object, as the editor's reader declares it. */
public class DataSet {
    private PliLineProxy[] lines;
    private int mainVersion;
    private double paperSize;
    private int subVersion;

    public PliLineProxy[] getLines() { return lines; }
    public void setLines(PliLineProxy[] lines) { this.lines = lines; }
    public int getMainVersion() { return mainVersion; }
    public void setMainVersion(int mainVersion) { this.mainVersion = mainVersion; }
    public double getPaperSize() { return paperSize; }
    public void setPaperSize(double paperSize) { this.paperSize = paperSize; }
    public int getSubVersion() { return subVersion; }
    public void setSubVersion(int subVersion) { this.subVersion = subVersion; }
}
