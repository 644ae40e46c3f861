import java.beans.XMLDecoder;
import java.io.BufferedInputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

import plima.DataSet;
import plima.PliLineProxy;

/**
 * Reads documents written by dxf2kmx with java.beans.XMLDecoder, the reader
 * the editor uses, and checks every decoded value against the lines written.
 *
 * Arguments: base paths B; B.kmx is the document and B.expected lists, blank
 * separated, the number of lines n and for each line its type and, for x0, x1,
 * y0 and y1 in that order, the bits of the double written (16 hex digits) and
 * the text it was written as. Exit status 0 when everything matches.
 */
public class KmxDecodeCheck {
    private static final List<String> failures = new ArrayList<>();

    private static void fail(String where, String what) {
        failures.add(where + ": " + what);
    }

    /** The only object of the document; decoder exceptions count as failures. */
    private static Object decodeOnlyObject(String path) throws IOException {
        try (InputStream in = new BufferedInputStream(new FileInputStream(path))) {
            XMLDecoder decoder = new XMLDecoder(in, null, e -> fail(path, "decoder: " + e));
            Object root = decoder.readObject();
            try {
                Object extra = decoder.readObject();
                fail(path, "a second object " + extra);
            } catch (ArrayIndexOutOfBoundsException end) {
                // the decoder's way of saying there is no further object
            }
            decoder.close();
            return root;
        }
    }

    /**
     * The decoded value must be the double of the printed text, bit for bit
     * (so a sign on a zero is kept), and the text must be the written value
     * rounded at the sixth decimal after at most 17 significant digits.
     */
    private static void checkDouble(String where, double decoded, String bitsHex, String text) {
        double written = Double.longBitsToDouble(Long.parseUnsignedLong(bitsHex, 16));
        double parsed = Double.parseDouble(text);
        if (Double.compare(decoded, parsed) != 0) {
            fail(where, "decoded " + decoded + " but the text " + text + " is " + parsed);
        }
        double tolerance = 5.0000001e-7 + Math.abs(written) * 4e-16;
        if (!(Math.abs(parsed - written) <= tolerance)) {
            fail(where, "text " + text + " is not " + written + " (bits " + bitsHex + ") at six decimals");
        }
    }

    private static void checkDocument(String base) throws IOException {
        String[] expected = new String(Files.readAllBytes(Paths.get(base + ".expected")),
                StandardCharsets.US_ASCII).trim().split("\\s+");
        int n = Integer.parseInt(expected[0]);
        Object root = decodeOnlyObject(base + ".kmx");
        if (!(root instanceof DataSet)) {
            fail(base, "root object is " + root);
            return;
        }
        DataSet set = (DataSet) root;
        if (set.getMainVersion() != 1) fail(base, "mainVersion " + set.getMainVersion());
        if (set.getSubVersion() != 1) fail(base, "subVersion " + set.getSubVersion());
        if (set.getPaperSize() != 400.0) fail(base, "paperSize " + set.getPaperSize());
        PliLineProxy[] lines = set.getLines();
        if (lines == null || lines.length != n) {
            fail(base, "lines " + (lines == null ? "null" : lines.length + "") + ", expected " + n);
            return;
        }
        int at = 1;
        for (int i = 0; i < n; ++i) {
            String where = base + " line " + i;
            PliLineProxy line = lines[i];
            if (line == null) {
                fail(where, "missing");
                at += 9;
                continue;
            }
            int type = Integer.parseInt(expected[at++]);
            if (line.getType() != type) fail(where, "type " + line.getType() + ", expected " + type);
            double[] decoded = {line.getX0(), line.getX1(), line.getY0(), line.getY1()};
            String[] names = {"x0", "x1", "y0", "y1"};
            for (int k = 0; k < 4; ++k) {
                checkDouble(where + " " + names[k], decoded[k], expected[at], expected[at + 1]);
                at += 2;
            }
        }
        if (at != expected.length) fail(base, "expected file has " + expected.length + " tokens, used " + at);
        System.out.println(base + ".kmx: " + n + " lines decoded");
    }

    public static void main(String[] args) throws IOException {
        if (args.length == 0) {
            System.err.println("usage: KmxDecodeCheck BASE...");
            System.exit(2);
        }
        for (String base : args) checkDocument(base);
        for (String f : failures) System.err.println("FAIL " + f);
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
