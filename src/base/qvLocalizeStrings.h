/*
 * Keeps two tables of texts as X-macros, which produce no code until used. The includer passes the
 * name of its own macro as X, and the table calls it once per row, so one list can yield
 * declarations, definitions or lookup entries that cannot drift apart. Passing M to the first
 * table gives M(10, gsOk, "Ok") M(11, gsCancel, "Cancel") and so on. Nothing stands between the
 * calls, so M must supply its own comma or semicolon. The ids are written out rather than counted:
 * 124, 151 and 200 to 202 are gaps, and a new row does not shift its neighbours.
 */
#pragma once
// The built-in English texts of the global messages (ids 10 to 255) and of
// the change-group names (ids 700 to 802): X(id, variable, English text).
// The shipped language file resources/locale/English.qvl holds the same
// table; a test keeps the two in step.

#define QV_GLOBAL_MESSAGES(X) \
    X(10, gsOk, "Ok") \
    X(11, gsCancel, "Cancel") \
    X(12, gsApply, "Apply") \
    X(13, gsBack, "Back") \
    X(14, gsNext, "Next") \
    X(15, gsFinish, "Finish") \
    X(20, gsSearch, "Search") \
    X(50, gsColumnName, "Name") \
    X(51, gsColumnQty, "Qty") \
    X(52, gsColumnPriceEach, "Price Each") \
    X(53, gsColumnPriceTotal, "Price Total") \
    X(58, gsColumnDescription, "Description") \
    X(59, gsColumnColor, "Color") \
    X(100, gsClickFirstPoint, "Click first point") \
    X(101, gsClickSecondPoint, "Click second point") \
    X(102, gsClickEndPoint, "Click end point") \
    X(103, gsClickPoint, "Click point") \
    X(104, gsDrawZoomBox, "Draw zoom box") \
    X(105, gsClickZoomBoxEndPoint, "Click zoom box end point") \
    X(106, gsReleaseMouseOnZoomBoxEndPoint, "Release mouse on zoom box end point") \
    X(107, gsClickFirstPointOfDimensionForScaling, "Click first point of a known dimension") \
    X(108, gsClickEndPointOfDimensionForScaling, "Click end point of the known dimension") \
    X(109, gsFreeHand, "Free hand") \
    X(110, gsClickMiddlePointOfArc, "Click middle point of arc") \
    X(111, gsClickNextDigitizerPoint, "Click next point") \
    X(112, gs1of4ClickFirstAlignmentPointOnOverlay, "1 of 4: Click first alignment point on overlay") \
    X(113, gs2of4ClickTheMatchingAlignmentPointOnImage, "2 of 4: Click the matching alignment point on image") \
    X(114, gs3of4ClickSecondAlignmentPointOnOverlay, "3 of 4: Click second alignment point on overlay") \
    X(115, gs4of4ClickTheMatchingAlignmentPointOnImage, "4 of 4: Click the matching alignment point on image") \
    X(116, gsClickPageOrigin, "Click page origin") \
    X(117, gsClickPointToAlign, "Click point to align") \
    X(118, gsClickPointOnPage, "Click point on page") \
    X(119, gsDrawCropBox, "Draw crop box") \
    X(120, gsClickOnCropBoxEndPoint, "Click on crop box end point") \
    X(121, gsReleaseMouseOnCropBoxEndPoint, "Release mouse on crop box end point") \
    X(122, gsNoJobOpen, "No job is currently open.") \
    X(123, gsNoPagesSelected, "No pages selected.") \
    X(125, gsNoItemsSelected, "No Items selected.") \
    X(126, gsToolRequiresScale, "This tool requires you to scale the page first.") \
    X(127, gsSetScale, "Would you like to set the scale now?") \
    X(128, gsThereAreNewPages, "There are new pages in the job folder.") \
    X(129, gsDoYouWantToAddThem, "Do you want to add them?") \
    X(130, gsYouMayNotHaveRights, "You may not have the rights to do this.") \
    X(131, gsAlignOverlayNow, "Would you like to align the overlay now?") \
    X(132, gsUnableToDeleteFilesFolders, "Unable to delete files or folders: ") \
    X(133, gsErrorLoadingImage, "Error loading image: ") \
    X(134, gsErrorLoadingFile, "Error loading file: ") \
    X(135, gsErrorCroppingFile, "Error cropping file: ") \
    X(136, gsErrorRotatingPage, "Error rotating page: ") \
    X(137, gsImageMayBeTooLarge, "The image may be too large.") \
    X(138, gsDeleteSelectedObject, "Are you sure you want to delete all of the selected objects?") \
    X(139, gsFileAlreadyExists, "File already exists: ") \
    X(140, gsOverwrite, "Overwrite?") \
    X(141, gsErrorCreatingTemporaryFolder, "Error creating temporary folder: ") \
    X(142, gsErrorExtractingFile, "Error extracting file:") \
    X(143, gsFileMayBeCorrupt, "The file may be corrupt.") \
    X(144, gsErrorOpeningFile, "Error opening file: ") \
    X(145, gsFileMayBeInUse, "The file may be in use by another program.") \
    X(146, gsSaveChangesToName, "Save changes to %s?") \
    X(147, gsAutoScaleWarning, "Automatic scaling reads the scale printed on the page. Always check the result.") \
    X(148, gsUnableToAutoScale, "Unable to determine the scale automatically.") \
    X(149, gsScaleAllWarning, "This sets the scale of all selected pages. Continue?") \
    X(150, gsClearScale, "Clear the scale of the selected pages?") \
    X(152, gsErrorPrinting, "Error printing: ") \
    X(153, gsEditProperty, "Edit Property") \
    X(154, gsErrorLoadingXMLStorage, "Error loading XML storage: ") \
    X(155, gsErrorSavingXMLStorage, "Error saving XML storage: ") \
    X(156, gsReportExists, "A report with this name already exists.") \
    X(157, gsNoPrinterSelected, "No printer selected.") \
    X(158, gsNoPrintersInstalled, "No printers are installed.") \
    X(159, gsClickTopLeftCorner, "Click top left corner") \
    X(160, gsClickBottomRightCorner, "Click bottom right corner") \
    X(161, gsDoYouWantToContinue, "Do you want to continue?") \
    X(162, gsItemTypeNotFound, "Item type not found: ") \
    X(163, gsInvalidPassword, "Invalid password.") \
    X(164, gsScaleDisclaimer1, "Scales printed on plans are not always accurate.") \
    X(165, gsScaleDisclaimer2, "Always check the scale against a known dimension.") \
    X(166, gsScaleDisclaimer3, "Do not show this message again") \
    X(167, gsInitializingPrinter, "Initializing printer...") \
    X(168, gsPageOf, "Page %d of %d") \
    X(169, gsDoNotAskAgain, "Do not ask again") \
    X(170, gsDeleteFolderContents, "Delete the folder and all of its contents?") \
    X(171, gsClickNextNotePoint, "Click Next Note Point") \
    X(172, gsRecordSubtractOutside, "The subtraction lies outside of the area.") \
    X(173, gsEditWillBreakInheritance, "This edit will break the inheritance from the type.") \
    X(174, gsBreakInheritance, "Break inheritance?") \
    X(175, gsNewNote, "New Note") \
    X(176, gsEnterNewNote, "Enter the new note:") \
    X(177, gsGenericDeleteObject, "Are you sure you want to delete this") \
    X(178, gsTemplatesColumns, "Templates Columns") \
    X(179, gsEstimatingColumns, "Estimating Columns") \
    X(180, gsReportView, "Report View") \
    X(181, gsNewReportView, "New Report View") \
    X(182, gsEnterViewName, "Enter the view name:") \
    X(183, gsPlanStatConnecting, "Connecting...") \
    X(184, gsPlanStatConnected, "Connected") \
    X(185, gsPlanStatUnable, "Unable to connect") \
    X(186, gsStatRMBox, "Right mouse: box") \
    X(187, gsStatRMPointToPoint, "Right mouse: point to point") \
    X(188, gsMenuUndock, "Undock") \
    X(189, gsMenuDockLeft, "Dock Left") \
    X(190, gsMenuDockRight, "Dock Right") \
    X(191, gsMenuDockWith, "Dock With") \
    X(192, gsMenuNone, "<none>") \
    X(193, gsMenuResetLayout, "Reset Layout") \
    X(194, gsEnglish, "English") \
    X(195, gsMetric, "Metric") \
    X(196, gsBlack, "Black") \
    X(197, gsBlue, "Blue") \
    X(198, gsSilver, "Silver") \
    X(199, gsEnterEmail, "Enter your email address:") \
    X(203, gsConvertStatus, "Converting to Tif - Page %d of %d ...") \
    X(204, gsInches, "Inches") \
    X(205, gsCPCWarn, "CPCTool not found!\nCPCTool is required to convert CPC files to TIF.\n\n%s may not be installed properly.") \
    X(206, gsConvertCPC, "Converting CPC file...") \
    X(207, gsConvertCPCNoTool, "No tool is installed to convert CPC files.") \
    X(208, gsCPCAdmin, "Converting CPC files requires administrator rights.") \
    X(209, gsCPCNoAdd, "The CPC file could not be added.") \
    X(210, gsWaitLoadFileList, "Please wait, loading the file list...") \
    X(211, gsStart, "Start") \
    X(212, gsStop, "Stop") \
    X(213, gsClose, "Close") \
    X(214, gsPropertiesUpdated, " properties updated.") \
    X(215, gsNoDefaultDim, "No default dimension type is set.") \
    X(216, gsCPCConvertError, "Error Converting CPC file:") \
    X(217, gsSaveChanges, "Save changes?") \
    X(218, gsAddHyperlink, "Add Hyperlink") \
    X(219, gsAddPart, "Add Part") \
    X(220, gsApplyAssembly, "Apply Assembly") \
    X(221, gsNew, "New") \
    X(222, gsLock, "Lock") \
    X(223, gsUnlock, "Unlock") \
    X(224, gsMovePoints, "Move Points") \
    X(225, gsMoveObjects, "Move Objects") \
    X(226, gsNoStorageSelected, "No storage selected.") \
    X(227, gsUnableToExtractFile, "Unable to extract file: ") \
    X(228, gsTemplateWithName, "A template with this name already exists: ") \
    X(229, gsLocalOnly, "Local only") \
    X(230, gsJobWithNumber, "A job with this number already exists: ") \
    X(231, gsEnterAdditionalProp, "Enter the additional properties:") \
    X(232, gsUnknownPath, "Unknown path: ") \
    X(233, gsJobCharWarn, "A job name cannot contain any of these characters: \\ / : * ? \" < > |") \
    X(234, gsSelectLocation, "Select a location.") \
    X(235, gsValidJobNum, "Enter a valid job number.") \
    X(236, gsStorageUnchecked, "The storage is not checked.") \
    X(237, gsSelectOverlay, "Select an overlay.") \
    X(238, gsvalidName, "Enter a valid name.") \
    X(239, gsOverlay, " overlay") \
    X(240, gsColorInherit, "Inherit") \
    X(241, gsScriptSource, "Script Source") \
    X(242, gsInvalidEntry, "Invalid entry.") \
    X(243, gsNoDefaultLbl, "No default label type is set.") \
    X(244, gsNoDefaultNote, "No default note type is set.") \
    X(245, gsNoDefaultLegend, "No default legend type is set.") \
    X(246, gsNoExcel, "No spreadsheet program is installed.") \
    X(247, gsNoPageSelected, "No page selected.") \
    X(248, gsScaleDPIWarn, "The page's resolution is unknown; the scale may be wrong.") \
    X(249, gsNoItemSelected, "No item selected.") \
    X(250, gsRemove, "Remove") \
    X(251, gsDisconnect, "Disconnect") \
    X(252, gsFolderNotDetected, "Folder not detected: ") \
    X(253, gsUnableToCreateFolder, "Unable to create folder: ") \
    X(254, gsErrorCreatingFolder, "Error creating folder: ") \
    X(255, gs8xFolder, "Select the folder of the version 8 data.") \

// Rows here have the same three-part shape as the messages, so one X can serve both tables. The
// ids run from 700 to 802 without a gap, and the texts hold no placeholders, unlike "Page %d of
// %d" above, whose caller must supply matching arguments. Texts may recur across the tables ("New"
// is both gsNew and cgsNew), so id and variable tell rows apart, not the text. Each row ends in a
// backslash, the last one too, so the blank line after it must stay or the next line would join
// the macro. A // comment between rows would swallow the rows below it.
#define QV_CHANGE_GROUP_NAMES(X) \
    X(700, cgsNewSection, "New Section") \
    X(701, cgsRecordPoints, "Record Points") \
    X(702, cgsClearScale, "Clear Scale") \
    X(703, cgsBatchRotatePages, "Batch Rotate Pages") \
    X(704, cgsDeleteContact, "Delete Contact") \
    X(705, cgsEditContact, "Edit Contact") \
    X(706, cgsNewContact, "New Contact") \
    X(707, cgsEditLabelProperties, "Edit Label Properties") \
    X(708, cgsEditDimensionProperties, "Edit Dimension Properties") \
    X(709, cgsEditNoteProperties, "Edit Note Properties") \
    X(710, cgsAddPages, "Add Pages") \
    X(711, cgsDeletePlugins, "Delete Plugins") \
    X(712, cgsNewFolder, "New Folder") \
    X(713, cgsNewJob, "New Job") \
    X(714, cgsRightSidebarCollapse, "Right Sidebar Collapse") \
    X(715, cgsRightSidebarExpand, "Right Sidebar Expand") \
    X(716, cgsNewImage, "New Image") \
    X(717, cgsRecordImagePoints, "Record Image Points") \
    X(718, cgsFlipPageHorizontally, "Flip Page Horizontally") \
    X(719, cgsFlipItemsHorizontally, "Flip Items Horizontally") \
    X(720, cgsFlipItemsVertically, "Flip Items Vertically") \
    X(721, cgsNewHighlighter, "New Highlighter") \
    X(722, cgsResetSidebarLayout, "Reset Sidebar Layout") \
    X(723, cgsNewArea, "New Area") \
    X(724, cgsItemMoveUp, "Item Move Up") \
    X(725, cgsNewCount, "New Count") \
    X(726, cgsNewLinear, "New Linear") \
    X(727, cgsNewSegment, "New Segment") \
    X(728, cgsNewNote, "New Note") \
    X(729, cgsRotatePage180, "Rotate Page 180") \
    X(730, cgsRotateItemsLeft, "Rotate Items Left") \
    X(731, cgsRotateItemsRight, "Rotate Items Right") \
    X(732, cgsRotatePageLeft, "Rotate Page Left") \
    X(733, cgsRotatePageRight, "Rotate Page Right") \
    X(734, cgsDeletePoint, "Delete Point") \
    X(735, cgsAddPoint, "Add Point") \
    X(736, cgsItemMove, "Item Move") \
    X(737, cgsNodesMove, "Nodes Move") \
    X(738, cgsScale, "Scale") \
    X(739, cgsPageRename, "Page Rename") \
    X(740, cgsPageSelect, "Page Select") \
    X(741, cgsItemMoveDown, "Item Move Down") \
    X(742, cgsNewTemplateTab, "New Template Tab") \
    X(743, cgsDeleteItems, "Delete Items") \
    X(744, cgsNew, "New") \
    X(745, cgsNewAttachments, "New Attachment") \
    X(746, cgsDeleteAttachments, "Delete Attachments") \
    X(747, cgsMoveItemsDown, "Move Items Down") \
    X(748, cgsMoveItemsLeft, "Move Items Left") \
    X(749, cgsMoveItemsRight, "Move Items Right") \
    X(750, cgsMoveItemsUp, "Move Items Up") \
    X(751, cgsAddAttachments, "Add Attachments") \
    X(752, cgsReportLayoutChange, "Report Layout Change") \
    X(753, cgsReportLayoutCreate, "Report Layout Create") \
    X(754, cgsBreakPoint, "Break Point") \
    X(755, cgsDeletePoints, "Delete Points") \
    X(756, cgsItemPaste, "Item Paste") \
    X(757, cgsShowHideLabels, "Show/Hide Labels") \
    X(758, cgsDelete, "Delete") \
    X(759, cgsPropertyChange, "Property Change") \
    X(760, cgsDeleteProperties, "Delete Properties") \
    X(761, cgsEditProperties, "Edit Properties") \
    X(762, cgsPropertyGroupDown, "Property Group Down") \
    X(763, cgsPropertyMoveDown, "Property Move Down") \
    X(764, cgsPropertyGroupUp, "Property Group Up") \
    X(765, cgsPropertyMoveUp, "Property Move Up") \
    X(766, cgsNewItem, "New Item") \
    X(767, cgsPropertiesEdit, "Properties Edit") \
    X(768, cgsImageLoad, "Image Load") \
    X(769, cgsMovePageItemsLeft, "Move Page Items Left") \
    X(770, cgsMovePageItemsRight, "Move Page Items Right") \
    X(771, cgsNewBookmarkFolder, "New Bookmark Folder") \
    X(772, cgsMoveItemLeft, "Move Item Left") \
    X(773, cgsMoveItemRight, "Move Item Right") \
    X(774, cgsOpenJobGridLayoutChange, "Open Job Grid Layout Change") \
    X(775, cgsJobMove, "Job Move") \
    X(776, cgsOpenJob, "Open Job") \
    X(777, cgsUnloadJob, "Unload Job") \
    X(778, cgsNotesGridLayoutChange, "Notes Grid Layout Change") \
    X(779, cgsDeleteNotes, "Delete Notes") \
    X(780, cgsNewStorage, "New Storage") \
    X(781, cgsEditColumns, "Edit Columns") \
    X(782, cgsFileLoad, "File Load") \
    X(783, cgsColumnResize, "Column Resize") \
    X(784, cgsGridLayoutChange, "Grid Layout Change") \
    X(785, cgsItemsMove, "Items Move") \
    X(786, cgsPaste, "Paste") \
    X(787, cgsPasteProperties, "Paste Properties") \
    X(788, cgsColumnSelectInSummaryWindow, "Column Select in Summary Window") \
    X(789, cgsRenameSection, "Rename Section") \
    X(790, cgsNewBookmark, "New Bookmark") \
    X(791, cgsHyperlink, "Hyperlink") \
    X(792, cgsTypesImport, "Types Import") \
    X(793, cgsTemplateItemsImport, "Template Items Import") \
    X(794, cgsSidebarCollapse, "Sidebar Collapse") \
    X(795, cgsSidebarExpand, "Sidebar Expand") \
    X(796, cgsDeleteEstimatingLayout, "Delete Estimating Layout") \
    X(797, cgsColumnSelectInPartsWindow, "Column Select in Parts Window") \
    X(798, cgsPropertyEdit, "Property Edit") \
    X(799, cgsConfirmDimension, "Confirm Dimension") \
    X(800, cgsNewTimberline, "New Timberline") \
    X(801, cgsFlipPageVertically, "Flip Page Vertically") \
    X(802, cgsJobImport, "Job Import") \

