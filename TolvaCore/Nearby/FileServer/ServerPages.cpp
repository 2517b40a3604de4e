/*
 * Builds the uploader's HTML pages as strings. frame() writes the document's start with the style
 * sheet and heading and leaves the article open; each page adds its content through it and then
 * closes the tags. Text is inserted as HTML, so escaping has to happen before it reaches frame().
 */
#include "TolvaCore/Nearby/FileServer/ServerPages.h"

namespace Tolva::FileServer {

namespace {

// "%1" stands for the accent colour and is filled in by arg(). The other percent signs are
// followed by punctuation, as in "100%}", so arg() leaves them alone; a digit directly after one
// would make it a placeholder.
const char* const styleSheet =
    "html{display:flex;min-height:100vh;align-items:center;justify-content:center}"
    "body{background:linear-gradient(to bottom, #f8f8fa 0%, #fafafc 100%) fixed #f6f6f6;"
    "font-family:system-ui,-apple-system,sans-serif;max-width:640px;margin:0 auto}"
    "article{background:white;padding:72px;border-radius:40px;box-shadow:0px 1.5px 3px rgba(0, 0, 0, 0.1);width:320px}"
    "h1,h2,h3{margin-bottom:20px}h1{font-size:32px}"
    "p{font-size:15px;color:rgba(0,0,0,.6);margin:0}"
    "form{margin:42px 0}"
    "form,form *{box-sizing:border-box;position:relative;display:flex;flex-direction:column;align-items:flex-start;"
    "flex-shrink:0;flex-wrap:wrap}"
    "form span{font-size:20px;font-weight:600;margin-bottom:15px}"
    "form .row{flex-direction:row;width:100%}form .row div{width:50%}"
    "input{font-size:17px;text-align:center;display:block;margin:0 -12px 0}"
    "button,label,input::file-selector-button,a.button{background:rgba(0,0,0,.05);color:%1;font-size:20px;"
    "font-weight:600;border:none;padding:8px 12px;border-radius:10px}"
    "input::file-selector-button{margin-right:0;opacity:0;width:0}"
    "button,a.button{background:%1;color:white;display:inline-block;text-decoration:none;margin-top:30px}"
    "ul{list-style:none;margin-bottom:24px;padding:0}"
    "li{background:#fafafa;border-radius:4px;margin-top:5px;padding:10px}";

// Depends on the ids uploadForm, fileInput and fileInput2 in upload(). Submission is stopped when
// both inputs are empty; otherwise the button is disabled so that a second click does not send the
// files again.
const char* const uploadScript =
    "<script>document.addEventListener('DOMContentLoaded',function(){"
    "var form=document.getElementById('uploadForm');"
    "form.addEventListener('submit',function(event){"
    "var a=document.getElementById('fileInput'),b=document.getElementById('fileInput2');"
    "if(a.files.length===0&&b.files.length===0){event.preventDefault();"
    "alert('Please select at least one file to upload.');return;}"
    "var button=form.querySelector('button');button.disabled=true;button.textContent='Uploading...';});});"
    "</script>";

// Ends the three elements that frame() leaves open.
const char* const closing = "</article></body></html>";

} // namespace

QString ServerPages::frame(const QString& content) const
{
    const QString accent = accent_.name(QColor::HexRgb).toUpper();
    // arg() is applied to the style sheet alone, before the content is joined on, so a file name
    // holding "%1" is shown as it is.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tolva Web Uploader</title><style>") +
           QString::fromLatin1(styleSheet).arg(accent) +
           QStringLiteral("</style></head><body><article><h1>Tolva Web Uploader</h1>") + content;
}

QString ServerPages::linkButton(const QString& title) const
{
    // The title goes in unescaped, which suits the fixed texts passed here. Giving both values to
    // one arg() call keeps a "%2" inside the base from being replaced.
    return QStringLiteral("<a class=\"button\" href=\"%1\">%2</a>").arg(base_.toHtmlEscaped(), title);
}

QString ServerPages::upload() const
{
    // With a base of "/abc/" the form posts to "/abc/upload". Both inputs share the name "files",
    // so picked files and a picked folder arrive as the same kind of part. The style sheet hides
    // the inputs' own buttons, which leaves the labels to open the choosers.
    const QString form =
        QStringLiteral("<form action=\"%1upload\" method=\"POST\" id=\"uploadForm\" enctype=\"multipart/form-data\">"
                       "<span>Choose</span><div class=\"row\">"
                       "<div><label for=\"fileInput\">Files</label>"
                       "<input type=\"file\" id=\"fileInput\" accept=\"audio/*\" multiple name=\"files\"></div>"
                       "<div><label for=\"fileInput2\">Folder</label>"
                       "<input type=\"file\" id=\"fileInput2\" accept=\"audio/*\" multiple webkitdirectory name=\"files\"></div>"
                       "</div><button type=\"submit\">Upload</button></form>"
                       "<p id=\"uploadStatus\">Works best with 50 or fewer files at a time. Keep this tab open while files upload.</p>")
            .arg(base_.toHtmlEscaped());
    // The article is closed by hand because the script has to stand between it and the end of the
    // body.
    return frame(form) + QStringLiteral("</article>") + QString::fromLatin1(uploadScript) + QStringLiteral("</body></html>");
}

QString ServerPages::lost() const
{
    return frame(QStringLiteral("<p id=\"uploadStatus\">You look lost.</p>") + linkButton(QStringLiteral("Go Home"))) +
           QString::fromLatin1(closing);
}

QString ServerPages::noFiles() const
{
    return frame(QStringLiteral("<h3>No files received.</h3>") + linkButton(QStringLiteral("Try Again"))) + QString::fromLatin1(closing);
}

QString ServerPages::failure() const
{
    return frame(QStringLiteral("<h3>Failed to upload files.</h3>") + linkButton(QStringLiteral("Try Again"))) +
           QString::fromLatin1(closing);
}

QString ServerPages::success(const QStringList& sentNames) const
{
    QString items;
    // Names come from the sender, so "<b>.mp3" must become "&lt;b&gt;.mp3" before it joins the
    // markup.
    for (const QString& name : sentNames)
        items += QStringLiteral("<li>") + name.toHtmlEscaped() + QStringLiteral("</li>");
    return frame(QStringLiteral("<h2>Files uploaded:</h2>\n<ul>") + items +
                 QStringLiteral("</ul><p id=\"uploadStatus\">These files should be immediately available in your library.</p>") +
                 linkButton(QStringLiteral("Back to Upload"))) +
           QString::fromLatin1(closing);
}

} // namespace Tolva::FileServer
